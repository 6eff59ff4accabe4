#pragma once

#include <string>
#include <vector>

namespace fuzzytune {

// An output file and how the user named it (an option, or "the log"). A standard stream is
// given by its descriptor instead of a path.
struct NamedPath {
    std::string name;
    std::string path;
    int fd = -1;
};

// Throws Failure (exit status 2) naming both when two outputs are the same file: the same
// text, another spelling of it, or a link to it, whether the file exists yet or not.
// Character devices are left out: /dev/null or a terminal can take several outputs. A
// standard stream counts only when it is a regular file, and two streams may share one.
void check_distinct_outputs(const std::vector<NamedPath>& outputs);

// Throws Failure (exit status 2) when `path` could not take a file: one that exists but is
// not regular or not writable, or a folder that does not exist or is not writable. Creates
// nothing. `option` names the path in the message.
void check_writable_path(const std::string& option, const std::string& path);

// As check_writable_path, for an output that replace_file writes: a character device or a
// FIFO that exists takes the content as it comes and is let through.
void check_replaceable_path(const std::string& option, const std::string& path);

}  // namespace fuzzytune
