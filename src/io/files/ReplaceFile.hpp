#pragma once

#include <cstddef>
#include <cstdio>
#include <functional>
#include <string>

#include "base/Failure.hpp"

namespace fuzzytune {

// Takes the content of a replaced file piece by piece and writes it through a buffer. After
// the first failure it drops everything else and remembers the system's reason.
class ContentWriter {
public:
    explicit ContentWriter(int fd) : fd_(fd) {}
    ContentWriter(const ContentWriter&) = delete;
    ContentWriter& operator=(const ContentWriter&) = delete;

    void write(const void* data, std::size_t size);
    void write(const std::string& text) { write(text.data(), text.size()); }
    // Writes out what the buffer holds; false once anything failed.
    bool flush();
    int error() const { return error_; }

private:
    bool put(const char* data, std::size_t size);

    int fd_;
    int error_ = 0;
    std::size_t used_ = 0;
    char buffer_[1 << 16];
};

// How a replacement is made.
struct ReplaceOptions {
    // fsync the new file before the rename and the folder after it, so that after a crash
    // the path holds the old or the new content even on disk.
    bool durable = false;
};

// The path a chain of symlinks starting at `path` ends in (which need not exist); `path` itself
// when it is no symlink.
[[nodiscard]] std::string resolve_links(const std::string& path);

// Writes what `fill` gives to a temporary file beside `path` and renames it over `path`, so a
// reader sees either the old file or the whole new one. A symlink is followed and stays; the
// replaced file keeps its permission bits. A character device or FIFO is written straight
// into; a folder or any other file that is not regular is refused. A failure (exit status 1)
// says what went wrong, with the path and the system's reason.
[[nodiscard]] MaybeFailure replace_file(const std::string& path, const std::function<void(ContentWriter&)>& fill,
                                        ReplaceOptions options = {});
[[nodiscard]] MaybeFailure replace_file(const std::string& path, const std::string& text);

// A file the run replaces whole, time and again. A failure does not stop the run: the first
// one is reported on `err` as a warning about `name`, with `hint` after "the run goes on".
class ReplacedFile {
public:
    ReplacedFile(std::string path, std::string name, std::string hint, std::FILE* err)
        : path_(std::move(path)), name_(std::move(name)), hint_(std::move(hint)), err_(err) {}

    const std::string& path() const { return path_; }
    // True when the file now holds `text`.
    bool replace(const std::string& text);
    // A write that could not be made, reported as a failed replacement is.
    void fail(const Failure& failure);

private:
    std::string path_;
    std::string name_;
    std::string hint_;
    std::FILE* err_;
    bool warned_ = false;
};

}  // namespace fuzzytune
