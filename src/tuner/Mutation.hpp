#pragma once

#include <functional>

#include "tuner/PopulationStore.hpp"
#include "tuner/RandomSource.hpp"
#include "tuner/Blocks.hpp"

namespace fuzzytune {

// Fills the mutant block row by row, four draws a mutant: a copy of a random parent with one
// breakpoint of each group moved by `step` (rate by step/2, output by 10*step), the sign of
// `step` flipped after every mutant. Scores nothing. `written(end)`, when given, is told after
// each mutant that the rows before `end` are final.
void fill_mutants(PopulationStore& pop, const Blocks& blocks, double& step, RandomSource& random,
                  const std::function<void(int)>& written = {});

}  // namespace fuzzytune
