#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "tuner/ScoringPeers.hpp"

namespace fuzzytune {

// The whole program on the given streams; returns the exit status. A run's scoring is shared
// with `peers` when given.
int run_program(const std::vector<std::string>& args, std::FILE* in, std::FILE* out,
                std::FILE* err, ScoringPeers* peers = nullptr);

}  // namespace fuzzytune
