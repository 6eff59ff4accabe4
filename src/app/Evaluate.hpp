#pragma once

#include <cstdio>

#include "app/Request.hpp"

namespace fuzzytune {

// --evaluate: reads the controller, simulates it once and prints its cost as "%f\n" on `out`
// (with --scenarios, the assessment over the set instead; with --at, then the output at that
// point), then writes the trace (only when --trace was given), the picture, the report, the
// step trace and the C export asked for. No prompts, no log. Throws Failure: exit status 2
// for a bad controller or scenario file, before anything is written; 1 when an output cannot
// be written.
int evaluate(const Request& request, std::FILE* out);

}  // namespace fuzzytune
