#pragma once

#include <cstddef>
#include <string>

namespace fuzzytune {

// The whole of the regular file at `path`, at most `max_bytes` of it. Opened without blocking
// (a FIFO nobody writes to would hold the open for ever), and what the open descriptor is
// decides, so that no swap after a check slips another file in. Throws Failure (exit status 2)
// with "cannot open WHAT 'PATH': reason", "cannot read WHAT 'PATH': reason", "WHAT 'PATH' is not
// a regular file" or "WHAT 'PATH' is larger than N MiB", `what` naming the kind of file.
[[nodiscard]] std::string read_input_file(const std::string& path, const std::string& what, std::size_t max_bytes);

}  // namespace fuzzytune
