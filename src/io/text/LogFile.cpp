#include "io/text/LogFile.hpp"

#include "io/text/FrontText.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "base/FixedFormat.hpp"
#include "base/Failure.hpp"

namespace fuzzytune {

LogFile::LogFile(std::string path) : path_(std::move(path)) {
    open_locked();
    if (regular_ && ::ftruncate(fd_, 0) != 0) {
        fail("cannot empty log file '" + path_ + "'", errno);
    }
    whole_size_ = 0;
}

LogFile::LogFile(std::string path, const std::vector<double>& kept_costs) : path_(std::move(path)) {
    const off_t kept_bytes = check_kept_lines(kept_costs);
    open_locked();
    if (regular_ && ::ftruncate(fd_, kept_bytes) != 0) {
        fail("cannot cut log file '" + path_ + "' back to " + std::to_string(kept_costs.size()) + " lines",
             errno);
    }
    whole_size_ = kept_bytes;
}

namespace {
const std::string kFrontMark = " front ";
}  // namespace

off_t LogFile::check_kept_lines(const std::vector<double>& kept_costs) const {
    // Not blocking: a FIFO in the log's place would hold the open for ever. What the
    // descriptor is decides, so that no swap after a check can slip another file in.
    const int fd = ::open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        throw Failure(kExitUsage,
                      "cannot open log file '" + path_ + "' to continue it: " + std::strerror(errno));
    }
    struct Closer {
        void operator()(std::FILE* file) const { std::fclose(file); }
    };
    std::unique_ptr<std::FILE, Closer> file(::fdopen(fd, "r"));
    if (!file) {
        const int error = errno;
        ::close(fd);
        throw Failure(kExitUsage, "cannot open log file '" + path_ + "' to continue it: " + std::strerror(error));
    }
    struct stat status {};
    if (::fstat(fd, &status) != 0) {
        throw Failure(kExitUsage, "cannot read log file '" + path_ + "': " + std::strerror(errno));
    }
    if (!S_ISREG(status.st_mode)) {
        if (kept_costs.empty()) {
            return 0;  // written into as a fresh run's log would be, nothing to keep
        }
        throw Failure(kExitUsage, "log file '" + path_ + "' is not a regular file, so it cannot be continued");
    }
    off_t kept_bytes = 0;
    std::string line;
    for (std::size_t g = 0; g < kept_costs.size(); ++g) {
        const std::string expected = format_fixed(kept_costs[g]);
        line.clear();
        std::size_t length = 0;  // every byte before the line feed
        int c;
        while ((c = std::getc(file.get())) != EOF && c != '\n') {
            if (line.size() <= expected.size() + kFrontMark.size()) {  // enough to tell a longer line apart
                line += static_cast<char>(c);
            }
            ++length;
        }
        if (c == EOF) {
            if (std::ferror(file.get())) {
                throw Failure(kExitUsage, "cannot read log file '" + path_ + "': " + std::strerror(errno));
            }
            throw Failure(kExitUsage, "log file '" + path_ + "' holds " + std::to_string(g) +
                                          " whole lines, fewer than the checkpoint's " +
                                          std::to_string(kept_costs.size()) + " generations");
        }
        // A carriage return right before the line feed belongs to the line break, as in the
        // dialogue: a copy with CR LF line breaks is still this run's log.
        if (length == expected.size() + 1 && line.back() == '\r') {
            line.pop_back();
        }
        // A multi-objective run's line goes on with its front.
        const bool with_front = line.compare(0, expected.size() + kFrontMark.size(), expected + kFrontMark) == 0;
        if (line != expected && !with_front) {
            throw Failure(kExitUsage, "log file '" + path_ + "' line " + std::to_string(g + 1) + " reads '" +
                                          line.substr(0, 40) + "', the checkpoint's cost is '" +
                                          expected + "': it is the log of another run");
        }
        kept_bytes += static_cast<off_t>(length) + 1;
    }
    return kept_bytes;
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

void LogFile::write_line(double cost, int generation, const ParetoFront* front) {
    const int error = append_lines(format_fixed(cost) + (front != nullptr ? front_log_text(*front) : "") + "\n");
    if (error != 0) {
        fail("cannot write log file '" + path_ + "' at generation " + std::to_string(generation), error);
    }
}

void LogFile::close() {
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) {
        fail("cannot close log file '" + path_ + "'", errno);
    }
}

}  // namespace fuzzytune
