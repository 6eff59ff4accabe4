/*
 * Reads a whole regular file into a string, with every check made on the descriptor already
 * opened. The size is tested twice, first from the file's status to refuse early and then while
 * reading. Each failure leaves as an exception, and the stream's owner closes the file on the way
 * out.
 */
#include "io/files/InputFile.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "base/Failure.hpp"

namespace fuzzytune {

std::string read_input_file(const std::string& path, const std::string& what, std::size_t max_bytes) {
    const std::string named = what + " '" + path + "'";
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        throw Failure(kExitUsage, "cannot open " + named + ": " + std::strerror(errno));
    }
    // From here the stream owns the descriptor, so the throws below need no close of their own.
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(::fdopen(fd, "rb"), std::fclose);
    if (!file) {
        // Saved first, because close may overwrite errno.
        const int error = errno;
        ::close(fd);
        throw Failure(kExitUsage, "cannot open " + named + ": " + std::strerror(error));
    }
    struct stat status {};
    if (::fstat(fd, &status) != 0) {
        throw Failure(kExitUsage, "cannot read " + named + ": " + std::strerror(errno));
    }
    if (S_ISDIR(status.st_mode)) {
        throw Failure(kExitUsage, "cannot read " + named + ": " + std::strerror(EISDIR));
    }
    if (!S_ISREG(status.st_mode)) {
        throw Failure(kExitUsage, named + " is not a regular file");
    }
    // Whole MiB, rounded down: 16777216 bytes read as 16.
    const std::string too_large = named + " is larger than " + std::to_string(max_bytes >> 20) + " MiB";
    if (static_cast<unsigned long long>(status.st_size) > max_bytes) {
        throw Failure(kExitUsage, too_large);
    }
    std::string text;
    char buffer[1 << 14];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, file.get())) > 0) {
        text.append(buffer, n);
        if (text.size() > max_bytes) {
            throw Failure(kExitUsage, too_large);  // it grew while being read
        }
    }
    // fread returns 0 at the end and on an error alike; only this tells them apart.
    if (std::ferror(file.get())) {
        throw Failure(kExitUsage, "cannot read " + named + ": " + std::strerror(errno));
    }
    return text;
}

}  // namespace fuzzytune
