#include "io/files/ReplaceFile.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <csignal>
#include <cerrno>
#include <cstring>
#include <vector>

#include "base/BlockedStopSignals.hpp"
#include "base/Messages.hpp"
#include "io/files/PendingTemp.hpp"

namespace fuzzytune {

namespace {
std::string reason(int error) { return std::strerror(error); }

mode_t creation_mode() {
    // The temporary file gets the permissions a plain create would have given.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

std::string folder_of(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

bool sync_folder(const std::string& path) {
    const int fd = ::open(folder_of(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    return synced;
}
}  // namespace

bool ContentWriter::put(const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd_, data, size);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            error_ = errno;
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

void ContentWriter::write(const void* data, std::size_t size) {
    if (error_ != 0) {
        return;
    }
    const char* bytes = static_cast<const char*>(data);
    if (used_ + size > sizeof buffer_) {
        if (!flush()) {
            return;
        }
        if (size >= sizeof buffer_) {
            put(bytes, size);
            return;
        }
    }
    std::memcpy(buffer_ + used_, bytes, size);
    used_ += size;
}

bool ContentWriter::flush() {
    if (error_ == 0 && used_ > 0) {
        put(buffer_, used_);
    }
    used_ = 0;
    return error_ == 0;
}

std::string resolve_links(const std::string& path) {
    std::string current = path;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat status {};
        if (::lstat(current.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) {
            return current;
        }
        std::vector<char> target(PATH_MAX + 1);
        const ssize_t length = ::readlink(current.c_str(), target.data(), target.size());
        if (length <= 0 || static_cast<std::size_t>(length) >= target.size()) {
            return current;
        }
        const std::string next(target.data(), static_cast<std::size_t>(length));
        current = next[0] == '/' ? next : folder_of(current) + "/" + next;
    }
    return current;
}

namespace {
// A character device or a FIFO takes the content as it comes; there is nothing to rename.
std::string write_into(const std::string& path, const std::function<void(ContentWriter&)>& fill) {
    // Without O_NONBLOCK, opening a FIFO nobody reads would wait for ever.
    const int fd = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        return "cannot write '" + path + "': " +
               (errno == ENXIO ? std::string("nobody reads the FIFO") : reason(errno));
    }
    std::string failure;
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        failure = "cannot write '" + path + "': " + reason(errno);
    }
    if (failure.empty()) {
        ContentWriter writer(fd);
        fill(writer);
        if (!writer.flush()) {
            failure = "cannot write '" + path + "': " + reason(writer.error());
        }
    }
    if (::close(fd) != 0 && failure.empty()) {
        failure = "cannot write '" + path + "': " + reason(errno);
    }
    return failure;
}
}  // namespace

namespace {
// What went wrong, or an empty string.
std::string replace_or_say_why(const std::string& path, const std::function<void(ContentWriter&)>& fill,
                               ReplaceOptions options) {
    // The system follows the links here, /dev/stdout's included.
    struct stat old {};
    const bool existed = ::stat(path.c_str(), &old) == 0;
    if (!existed && errno == ELOOP) {
        return "cannot replace '" + path + "': " + reason(ELOOP);  // a loop of links stays as it is
    }
    if (existed && !S_ISREG(old.st_mode)) {
        if (S_ISCHR(old.st_mode) || S_ISFIFO(old.st_mode)) {
            return write_into(path, fill);
        }
        return "cannot replace '" + path + "': " +
               (S_ISDIR(old.st_mode) ? reason(EISDIR) : std::string("not a regular file"));
    }
    // A symlink stays: the file it leads to is the one replaced, by a file made beside it.
    const std::string target = resolve_links(path);
    std::vector<char> temp(target.begin(), target.end());
    const char suffix[] = ".tmp-XXXXXX";
    temp.insert(temp.end(), suffix, suffix + sizeof suffix);  // keeps the terminating NUL
    int fd = -1;
    {
        // While the temporary file is made and noted, and later while it is renamed, a stop
        // signal waits: the handler never sees a file that exists but is not noted, or one
        // noted but renamed.
        const BlockedStopSignals held;
        fd = ::mkostemp(temp.data(), O_CLOEXEC);
        if (fd >= 0) {
            note_pending_temp(temp.data());
        }
    }
    if (fd < 0) {
        return "cannot create '" + path + "': " + reason(errno);
    }
    std::string failure;
    // The new file keeps the old one's permission bits and, where allowed, its owner.
    const mode_t mode = existed ? (old.st_mode & 07777) : creation_mode();
    if (::fchmod(fd, mode) != 0) {
        failure = "cannot set permissions of '" + std::string(temp.data()) + "': " + reason(errno);
    }
    if (existed && (old.st_uid != ::geteuid() || old.st_gid != ::getegid()) &&
        ::fchown(fd, old.st_uid, old.st_gid) == 0) {
        ::fchmod(fd, mode);  // a change of owner clears set-id bits
    }
    if (failure.empty()) {
        ContentWriter writer(fd);
        try {
            fill(writer);
        } catch (...) {
            const BlockedStopSignals held;
            ::close(fd);
            ::unlink(temp.data());
            clear_pending_temp();
            throw;
        }
        if (!writer.flush()) {
            failure = "cannot write '" + path + "': " + reason(writer.error());
        }
    }
    if (failure.empty() && options.durable && ::fsync(fd) != 0) {
        failure = "cannot write '" + path + "': " + reason(errno);
    }
    if (::close(fd) != 0 && failure.empty()) {
        failure = "cannot write '" + path + "': " + reason(errno);
    }
    {
        const BlockedStopSignals held;
        if (failure.empty() && ::rename(temp.data(), target.c_str()) != 0) {
            failure = "cannot replace '" + path + "': " + reason(errno);
        }
        if (!failure.empty()) {
            ::unlink(temp.data());
        }
        clear_pending_temp();
    }
    if (failure.empty() && options.durable && !sync_folder(target)) {
        failure = "cannot sync the folder of '" + path + "': " + reason(errno);
    }
    return failure;
}
}  // namespace

MaybeFailure replace_file(const std::string& path, const std::function<void(ContentWriter&)>& fill,
                          ReplaceOptions options) {
    const std::string failure = replace_or_say_why(path, fill, options);
    if (failure.empty()) {
        return std::nullopt;
    }
    return Failure(kExitIo, failure);
}

MaybeFailure replace_file(const std::string& path, const std::string& text) {
    return replace_file(path, [&](ContentWriter& writer) { writer.write(text); });
}

bool ReplacedFile::replace(const std::string& text) {
    const MaybeFailure failure = replace_file(path_, text);
    if (failure) {
        fail(*failure);
    }
    return !failure;
}

void ReplacedFile::fail(const Failure& failure) {
    if (!warned_) {
        warned_ = true;
        print_warning(err_, name_ + ": " + failure.what() + " (the run goes on" + hint_ + ")");
    }
}

}  // namespace fuzzytune
