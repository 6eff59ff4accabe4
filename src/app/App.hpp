#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace fuzzytune {

// The whole program on the given streams; returns the exit status.
int run_program(const std::vector<std::string>& args, std::FILE* in, std::FILE* out,
                std::FILE* err);

}  // namespace fuzzytune
