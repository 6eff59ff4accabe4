#pragma once

#include <cstdint>
#include <vector>

#include "tuner/PopulationStore.hpp"

namespace fuzzytune {

// Ranking order of costs: finite costs ascending, then infinities, then not-a-numbers.
[[nodiscard]] bool cost_before(double a, double b);

// A row to place: its cost as a key whose unsigned order is the ranking order of costs, and
// its index.
struct RankEntry {
    std::uint64_t key;
    int row;
};

// Scratch space kept by the caller so that ranking allocates nothing new each generation.
struct RankScratch {
    std::vector<RankEntry> order;
    std::vector<RankEntry> spare;
};

// Puts the rows in the order of a stable sort by cost, in O(n): a radix sort of the rows'
// keys, then one permutation of the rows.
void rank_population(PopulationStore& pop, RankScratch& scratch);

}  // namespace fuzzytune
