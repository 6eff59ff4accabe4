/*
 * Replaces a file whole by filling a temporary file next to it and renaming that over the target.
 * The first failure is kept as text, and the later steps run only while that text is empty, except
 * that the descriptor is closed in either case and a failed temporary is removed. ReplacedFile
 * repeats this for one path and turns only its first failure into a warning.
 */
#include "plant/ReplaceFile.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace fuzzytune {

namespace {
std::string reason(int error) { return std::strerror(error); }

// The mask can be read only by setting it, hence the change to 0 and straight back.
mode_t creation_mode() {
    // The temporary file gets the permissions a plain create would have given.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    // With a mask of 022 this gives 0644.
    return 0666 & ~mask;
}
}  // namespace

std::string replace_file(const std::string& path, const std::string& text) {
    std::vector<char> temp(path.begin(), path.end());
    const char suffix[] = ".tmp-XXXXXX";
    // mkstemp overwrites the X characters in place, so it needs a writable, terminated buffer.
    temp.insert(temp.end(), suffix, suffix + sizeof suffix);  // keeps the terminating NUL
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) {
        return "cannot create '" + path + "': " + reason(errno);
    }
    std::string failure;
    // mkstemp creates the file with mode 0600, which the rename would otherwise carry over to the
    // target.
    if (::fchmod(fd, creation_mode()) != 0) {
        failure = "cannot set permissions of '" + std::string(temp.data()) + "': " + reason(errno);
    }
    std::size_t done = 0;
    while (failure.empty() && done < text.size()) {
        // A write may take only part of the text; the next round goes on from done.
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            failure = "cannot write '" + path + "': " + reason(errno);
        } else {
            done += static_cast<std::size_t>(n);
        }
    }
    // Some write errors surface only at close, so it is checked before the rename, while the old
    // file is still intact.
    if (::close(fd) != 0 && failure.empty()) {
        failure = "cannot write '" + path + "': " + reason(errno);
    }
    if (failure.empty() && ::rename(temp.data(), path.c_str()) != 0) {
        failure = "cannot replace '" + path + "': " + reason(errno);
    }
    if (!failure.empty()) {
        ::unlink(temp.data());
    }
    return failure;
}

void ReplacedFile::replace(const std::string& text) {
    const std::string failure = replace_file(path_, text);
    if (!failure.empty() && !warned_) {
        // Never reset, so a failure after a later success stays silent too.
        warned_ = true;
        std::fprintf(err_, "fuzzytune: warning: %s: %s (the run goes on%s)\n", name_.c_str(),
                     failure.c_str(), hint_.c_str());
        std::fflush(err_);
    }
}

}  // namespace fuzzytune
