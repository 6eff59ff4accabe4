#pragma once

#include <string>

namespace fuzzytune {

// Throws Failure (exit status 2) when `path` could not take a summary line: a file that is
// not regular or not writable, or a folder that does not exist or is not writable. Creates
// nothing. `option` names the path in the message.
void check_summary_path(const std::string& option, const std::string& path);

// Appends `line` (one whole line) to the file at `path`, creating it if needed. Many processes
// may append to one file at once: each line goes in with one write while the file is locked,
// so lines never interleave or tear; a write that fails is taken back. Throws Failure (exit
// status 1) with the system's reason.
void append_summary_line(const std::string& option, const std::string& path, const std::string& line);

// The whole file at `path`. Throws Failure (exit status 2) when it cannot be read.
[[nodiscard]] std::string read_summary_file(const std::string& option, const std::string& path);

}  // namespace fuzzytune
