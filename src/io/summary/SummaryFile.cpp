#include "io/summary/SummaryFile.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "base/ExitStatus.hpp"
#include "base/Failure.hpp"
#include "io/files/OutputPaths.hpp"

namespace fuzzytune {

namespace {
// Closes the descriptor however the append ends; closing also drops the lock.
struct Descriptor {
    int fd;
    ~Descriptor() {
        if (fd >= 0) {
            ::close(fd);
        }
    }
};
}  // namespace

void check_summary_path(const std::string& option, const std::string& path) { check_writable_path(option, path); }

void append_summary_line(const std::string& option, const std::string& path, const std::string& line) {
    const auto fail = [&](const std::string& what) {
        return Failure(kExitIo, "cannot " + what + " the summary " + option + " " + path + ": " + std::strerror(errno));
    };
    // Not blocking: a FIFO without a reader is refused below instead of waiting for one.
    const Descriptor file{::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666)};
    if (file.fd < 0) {
        throw fail("open");
    }
    struct stat info {};
    if (::fstat(file.fd, &info) != 0) {
        throw fail("inspect");
    }
    if (!S_ISREG(info.st_mode)) {
        errno = EINVAL;
        throw Failure(kExitIo, option + " " + path + ": not a regular file");
    }
    int locked;
    while ((locked = ::flock(file.fd, LOCK_EX)) != 0 && errno == EINTR) {
    }
    if (locked != 0) {
        throw fail("lock");
    }
    // Under the lock the size is the other writers' last whole line; a short write is cut back
    // to it, so the file never ends in part of a line.
    if (::fstat(file.fd, &info) != 0) {
        throw fail("inspect");
    }
    ssize_t written;
    while ((written = ::write(file.fd, line.data(), line.size())) < 0 && errno == EINTR) {
    }
    if (written != static_cast<ssize_t>(line.size())) {
        const int reason = written < 0 ? errno : ENOSPC;
        if (written > 0 && ::ftruncate(file.fd, info.st_size) != 0) {
            // Nothing more to do: the message below says the line did not go in.
        }
        errno = reason;
        throw fail("append to");
    }
    if (::fsync(file.fd) != 0) {
        throw fail("write");
    }
}

std::string read_summary_file(const std::string& option, const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        throw Failure(kExitUsage, option + " " + path + ": " + std::strerror(errno));
    }
    if (!S_ISREG(info.st_mode)) {
        throw Failure(kExitUsage, option + " " + path + ": not a regular file");
    }
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    if (!in && !in.eof()) {
        throw Failure(kExitUsage, option + " " + path + ": cannot be read");
    }
    return text.str();
}

}  // namespace fuzzytune
