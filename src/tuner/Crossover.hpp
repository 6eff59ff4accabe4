#pragma once

#include <array>
#include <functional>

#include "tuner/PopulationStore.hpp"
#include "tuner/RandomSource.hpp"
#include "tuner/SelectionWheel.hpp"
#include "tuner/Blocks.hpp"

namespace fuzzytune {

// One cut per group, each 1 ... 5: child one keeps slots s ... s + cut of the first parent.
using Cuts = std::array<int, 3>;

// Crosses the breakpoints of two parents group by group; the cost slots are left untouched.
void cross(const ParameterSet& a, const ParameterSet& b, const Cuts& cuts, ParameterSet& child_one,
           ParameterSet& child_two);

// Fills the offspring block pair by pair, five draws a pair; scores nothing. When the block
// has an odd number of rows the last pair's second child goes to the row after the block,
// or is dropped when the store ends there. `written(end)`, when given, is told after each pair
// that the rows before `end` are final (that overflow row is not: the mutants overwrite it).
void fill_offspring(PopulationStore& pop, const Blocks& blocks, const SelectionWheel& wheel,
                    RandomSource& random, const std::function<void(int)>& written = {});

}  // namespace fuzzytune
