#pragma once

#include <vector>

#include "tuner/PopulationStore.hpp"

namespace fuzzytune {

// Ranking order of costs: finite costs ascending, then infinities, then not-a-numbers.
bool cost_before(double a, double b);

// Scratch space kept by the caller so that ranking allocates nothing new each generation.
struct RankScratch {
    std::vector<int> order;
    std::vector<double> costs;
};

// Sorts the rows by cost, stably, in O(n log n): a sort of the row order, then one
// permutation of the rows.
void rank_population(PopulationStore& pop, RankScratch& scratch);

}  // namespace fuzzytune
