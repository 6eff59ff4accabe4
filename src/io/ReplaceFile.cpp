/*
 * Replaces a file by writing a temporary one beside it and renaming that over the path, so a
 * reader finds either the old content or the new. The caller's fill function sends its bytes
 * through ContentWriter, which buffers them and remembers the first error. Failures travel back as
 * text, empty on success, and ReplacedFile turns them into a warning.
 */
#include "io/ReplaceFile.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "io/Messages.hpp"

namespace fuzzytune {

namespace {
std::string reason(int error) { return std::strerror(error); }

mode_t creation_mode() {
    // The temporary file gets the permissions a plain create would have given.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    // mkstemp() creates files as 0600; a mask of 022 gives 0644 here. The mask can only be read by
    // setting it, hence the second call.
    return 0666 & ~mask;
}

std::string folder_of(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    // "out/a.svg" gives "out", "/a.svg" gives "/".
    return slash == 0 ? "/" : path.substr(0, slash);
}

// A rename changes the folder's entry, which syncing the file itself does not cover.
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
    // After an error further data is dropped, so fill functions need not check each write; flush()
    // tells in the end.
    if (error_ != 0) {
        return;
    }
    const char* bytes = static_cast<const char*>(data);
    // Buffered bytes go out first to keep the order; a block as large as the buffer then bypasses
    // it.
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

std::string replace_file(const std::string& path, const std::function<void(ContentWriter&)>& fill,
                         ReplaceOptions options) {
    std::vector<char> temp(path.begin(), path.end());
    const char suffix[] = ".tmp-XXXXXX";
    temp.insert(temp.end(), suffix, suffix + sizeof suffix);  // keeps the terminating NUL
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) {
        return "cannot create '" + path + "': " + reason(errno);
    }
    std::string failure;
    if (::fchmod(fd, creation_mode()) != 0) {
        failure = "cannot set permissions of '" + std::string(temp.data()) + "': " + reason(errno);
    }
    if (failure.empty()) {
        ContentWriter writer(fd);
        fill(writer);
        if (!writer.flush()) {
            failure = "cannot write '" + path + "': " + reason(writer.error());
        }
    }
    // Synced before the rename, so that after a crash the path does not name content that had not
    // reached the disk.
    if (failure.empty() && options.durable && ::fsync(fd) != 0) {
        failure = "cannot write '" + path + "': " + reason(errno);
    }
    // Closed on every path, but an earlier failure keeps its message.
    if (::close(fd) != 0 && failure.empty()) {
        failure = "cannot write '" + path + "': " + reason(errno);
    }
    if (failure.empty() && ::rename(temp.data(), path.c_str()) != 0) {
        failure = "cannot replace '" + path + "': " + reason(errno);
    }
    // A failure up to the rename leaves the old file in place. One in the folder sync comes later,
    // when the new content already stands under the path.
    if (!failure.empty()) {
        ::unlink(temp.data());
    } else if (options.durable && !sync_folder(path)) {
        failure = "cannot sync the folder of '" + path + "': " + reason(errno);
    }
    return failure;
}

std::string replace_file(const std::string& path, const std::string& text) {
    return replace_file(path, [&](ContentWriter& writer) { writer.write(text); });
}

bool ReplacedFile::replace(const std::string& text) {
    const std::string failure = replace_file(path_, text);
    // Only the first failure is printed, yet each call tries again and returns its own result.
    if (!failure.empty() && !warned_) {
        warned_ = true;
        print_warning(err_, name_ + ": " + failure + " (the run goes on" + hint_ + ")");
    }
    return failure.empty();
}

}  // namespace fuzzytune
