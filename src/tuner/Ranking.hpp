#pragma once

#include <vector>

#include "tuner/PopulationStore.hpp"

namespace fuzzytune {

// Ranking order of costs: finite costs ascending, then infinities, then not-a-numbers.
bool cost_before(double a, double b);

// Sorts the rows by cost, stably, in O(n log n). `order` is scratch space kept by the caller
// so that a generation allocates nothing new.
void rank_population(PopulationStore& pop, std::vector<int>& order);

}  // namespace fuzzytune
