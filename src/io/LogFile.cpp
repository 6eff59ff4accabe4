/*
 * Appends one text line per generation straight to a file descriptor, without a buffer in between.
 * The constructor opens and locks the file before it empties it, write_line() then adds whole
 * lines, and close() reports the last error. whole_size_ links these steps: it is the length up to
 * the last complete line, to which a failed write is cut back.
 */
#include "io/LogFile.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "io/FixedFormat.hpp"
#include "io/Failure.hpp"

namespace fuzzytune {

LogFile::LogFile(std::string path) : path_(std::move(path)) {
    open_locked();
    // Emptied only once the lock is held: O_TRUNC in open() would wipe the log of a run that is
    // still writing it.
    if (regular_ && ::ftruncate(fd_, 0) != 0) {
        fail("cannot empty log file '" + path_ + "'", errno);
    }
    whole_size_ = 0;
}

LogFile::~LogFile() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

void LogFile::fail(const std::string& what, int error) {
    throw Failure(kExitIo, what + ": " + std::strerror(error));
}

void LogFile::open_locked() {
    // O_NONBLOCK: a FIFO in the log's place must not hold the run before it starts.
    fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666);
    if (fd_ < 0) {
        fail("cannot create log file '" + path_ + "'", errno);
    }
    // Non-blocking mode was wanted for the open alone; left on, a write to a full pipe would fail
    // with EAGAIN instead of waiting.
    const int flags = ::fcntl(fd_, F_GETFL);
    if (flags < 0 || ::fcntl(fd_, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        fail("cannot create log file '" + path_ + "'", errno);
    }
    struct stat status {};
    if (::fstat(fd_, &status) != 0) {
        fail("cannot create log file '" + path_ + "'", errno);
    }
    regular_ = S_ISREG(status.st_mode);
    whole_size_ = status.st_size;
    if (regular_ && ::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK) {
            throw Failure(kExitIo, "log file '" + path_ +
                                       "' is in use by another run; wait for it or answer another folder");
        }
        fail("cannot lock log file '" + path_ + "'", errno);
    }
}

int LogFile::append_lines(const std::string& text) {
    const char* data = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        const ssize_t n = ::write(fd_, data, left);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            // Saved first, because ftruncate() may overwrite errno. With 18 whole bytes and 5
            // bytes of a broken line, the file goes back from 23 to 18.
            const int error = errno;
            // Best effort: when even this fails there is nothing more to be done.
            if (regular_ && ::ftruncate(fd_, whole_size_) != 0) {
                return error;
            }
            return error;
        }
        data += n;
        left -= static_cast<std::size_t>(n);
    }
    whole_size_ += static_cast<off_t>(text.size());
    return 0;
}

void LogFile::write_line(double cost, int generation) {
    const int error = append_lines(format_fixed(cost) + "\n");
    if (error != 0) {
        fail("cannot write log file '" + path_ + "' at generation " + std::to_string(generation), error);
    }
}

void LogFile::close() {
    // Cleared before closing, so that the destructor does not close the same descriptor again,
    // even when this close fails.
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) {
        fail("cannot close log file '" + path_ + "'", errno);
    }
}

}  // namespace fuzzytune
