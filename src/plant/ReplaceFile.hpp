#pragma once

#include <cstdio>
#include <string>

namespace fuzzytune {

// Writes `text` to a temporary file beside `path` and renames it over `path`, so a reader
// sees either the old file or the whole new one. Returns an empty string on success,
// otherwise what went wrong, with the path and the system's reason.
std::string replace_file(const std::string& path, const std::string& text);

// A file the run replaces whole, time and again. A failure does not stop the run: the first
// one is reported on `err` as a warning about `name`, with `hint` after "the run goes on".
class ReplacedFile {
public:
    ReplacedFile(std::string path, std::string name, std::string hint, std::FILE* err)
        : path_(std::move(path)), name_(std::move(name)), hint_(std::move(hint)), err_(err) {}

    void replace(const std::string& text);

private:
    std::string path_;
    std::string name_;
    std::string hint_;
    std::FILE* err_;
    bool warned_ = false;
};

}  // namespace fuzzytune
