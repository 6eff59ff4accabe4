#include "base/Messages.hpp"

namespace fuzzytune {

void print_message(std::FILE* err, const std::string& text) {
    std::fprintf(err, "%s%s\n", kMessagePrefix, text.c_str());
    std::fflush(err);
}

void print_warning(std::FILE* err, const std::string& text) { print_message(err, "warning: " + text); }

}  // namespace fuzzytune
