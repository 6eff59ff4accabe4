#pragma once

#include <vector>

#include "tuner/PopulationStore.hpp"

namespace fuzzytune {

// Ranking order of costs: finite costs ascending, then infinities, then not-a-numbers.
[[nodiscard]] bool cost_before(double a, double b);

// Scratch space kept by the caller so that ranking allocates nothing new each generation.
struct RankScratch {
    std::vector<int> order;
    std::vector<double> costs;
};

// Puts the rows in the order of a stable sort by cost, in O(n log n): a sort of the row order,
// then one permutation of the rows. Only rows 0 ... top - 1 are sure to be where the stable
// sort puts them; the others follow in some order. By default every row is placed.
void rank_population(PopulationStore& pop, RankScratch& scratch, int top = -1);

}  // namespace fuzzytune
