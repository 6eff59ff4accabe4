#pragma once

#include <string>

namespace fuzzytune {

// Writes `text` to a temporary file beside `path` and renames it over `path`, so a reader
// sees either the old file or the whole new one. Returns an empty string on success,
// otherwise what went wrong, with the path and the system's reason.
std::string replace_file(const std::string& path, const std::string& text);

}  // namespace fuzzytune
