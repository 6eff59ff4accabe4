#pragma once

#include <cstdio>
#include <string>

namespace fuzzytune {

// Writes `text` to `out`, standard output, and flushes it; when either fails, throws Failure
// (exit status 1) "cannot write the <what> to standard output: <reason>".
void print_or_fail(std::FILE* out, const std::string& text, const std::string& what);

}  // namespace fuzzytune
