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
    std::vector<std::uint64_t> keys;  // one a row
    std::vector<RankEntry> order;
    std::vector<RankEntry> spare;
    std::vector<RankEntry> others;
    // Room for a copy of every row, when the rows are placed from several threads; empty when
    // they are placed in place.
    std::vector<ParameterSet> rows;
};

// Populations up to this many rows get room for a copy of their rows in the ranking scratch:
// placing rows through the copy can be shared among threads; larger ones save the memory.
constexpr int kMaxCopiedRows = 1 << 18;

// Bytes of ranking scratch a population of `rows` rows takes.
[[nodiscard]] double rank_scratch_bytes(int rows);

// The sort keys of rows first ... last - 1 into scratch.keys, which must have room for every
// row; parts covering all rows may run at once on different threads.
void rank_keys(const PopulationStore& pop, RankScratch& scratch, int first, int last);

// Works out the ranking order of the n rows whose keys rank_keys gave: afterwards row i is to
// take the contents of row scratch.order[i].row. Rows 0 ... top - 1 (top < 0: every row) get
// the rows a stable sort by cost puts there, ties and non-finite costs included; the others
// follow in an order fixed by the costs. Rows 0 ... sorted - 1 may be in that order already,
// as after the last ranking when only later rows changed: that is checked, and then only the
// later rows that can reach the top are sorted, in O(n) by a radix sort of their keys.
void rank_order(RankScratch& scratch, int n, int top = -1, int sorted = 0);

// Moves the rows where rank_order said, in place: one permutation, each cycle followed once.
void place_ranked_rows(PopulationStore& pop, RankScratch& scratch);

// The same through scratch.rows, in parts that may run at once on different threads: first
// copy_ranked_rows for parts covering rows 0 ... n - 1, then, once all are done,
// copy_back_ranked_rows for such parts.
void copy_ranked_rows(const PopulationStore& pop, RankScratch& scratch, int first, int last);
void copy_back_ranked_rows(PopulationStore& pop, const RankScratch& scratch, int first, int last);

// rank_keys, rank_order, then place_ranked_rows.
void rank_population(PopulationStore& pop, RankScratch& scratch, int top = -1, int sorted = 0);

}  // namespace fuzzytune
