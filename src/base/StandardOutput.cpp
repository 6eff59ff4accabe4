/*
 * Flushes right after writing, so an error that buffering would hide until later surfaces here as
 * a Failure carrying errno's text.
 */
#include "base/StandardOutput.hpp"

#include <cerrno>
#include <cstring>

#include "base/Failure.hpp"

namespace fuzzytune {

void print_or_fail(std::FILE* out, const std::string& text, const std::string& what) {
    if (std::fputs(text.c_str(), out) == EOF || std::fflush(out) != 0) {
        throw Failure(kExitIo, "cannot write the " + what + " to standard output: " + std::strerror(errno));
    }
}

}  // namespace fuzzytune
