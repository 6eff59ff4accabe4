#pragma once

#include <cstdio>
#include <string>

#include "app/CommandLine.hpp"

namespace fuzzytune {

// The first option given that only a tuning run uses and --evaluate refuses; empty when none.
std::string evaluate_conflict(const Options& options);

// --evaluate: reads the controller, simulates it once and prints its cost as "%f\n" on `out`,
// then writes the trace (only when --trace was given), the picture and the C export asked
// for. No prompts, no log. Throws Failure: exit status 2 for a refused option or a bad
// controller file, before anything is written; 1 when an output cannot be written.
int evaluate(const Options& options, std::FILE* out);

}  // namespace fuzzytune
