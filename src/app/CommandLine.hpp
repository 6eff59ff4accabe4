#pragma once

#include <string>
#include <vector>

#include "app/Request.hpp"

namespace fuzzytune {

// The command line as one request. Throws Failure (exit status 2) for an unknown option, a
// missing or malformed value, or options that do not go together.
Request parse_command_line(const std::vector<std::string>& args);

extern const char* const kVersion;
// What --version prints: the version line, then how the results are computed.
extern const char* const kVersionText;

}  // namespace fuzzytune
