#pragma once

#include "fuzzy/ParameterSet.hpp"
#include "tuner/RandomSource.hpp"

namespace fuzzytune {

// Fills slots 0-20 in slot order, 21 draws: each breakpoint uniform between its
// predecessor (the group minimum for the first) and the group maximum.
void draw_ascending(ParameterSet& row, RandomSource& random);

// As draw_ascending, but each rate breakpoint is divided by 10 before it is stored and
// becomes the next lower bound, so the rate group lies in -0.1 ... 0.1 and need not ascend.
void draw_immigrant(ParameterSet& row, RandomSource& random);

}  // namespace fuzzytune
