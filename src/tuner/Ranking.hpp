#pragma once

#include <cstdint>
#include <vector>

#include "tuner/PopulationStore.hpp"

namespace fuzzytune {

// Ranking order of costs: finite costs ascending, then infinities, then not-a-numbers.
[[nodiscard]] bool cost_before(double a, double b);

// The ranking rule for rows with a standing (kMeetsAll or a violation, plant/Requirement.hpp):
// a row that meets every requirement before one that does not; among those that do, by
// cost_before; among the others by violation, equal violations by cost_before.
[[nodiscard]] bool ranks_before(double cost, double standing, double other_cost, double other_standing);

// A row to place: its cost as a key whose unsigned order is the ranking order of costs, and
// its index.
struct RankEntry {
    std::uint64_t key;
    int row;
};

// A row to place feasibility first: `high` 0 for a row that meets every requirement, else
// the key of its violation (above 0); `low` the key of its cost.
struct WideRankEntry {
    std::uint64_t high;
    std::uint64_t low;
    int row;
};

// Scratch space kept by the caller so that ranking allocates nothing new each generation.
struct RankScratch {
    std::vector<std::uint64_t> keys;  // one a row
    std::vector<RankEntry> order;
    std::vector<RankEntry> spare;
    std::vector<RankEntry> others;
    // Ranking feasibility first, for rows with a standing (PopulationStore::keep_standing):
    // then the rows are placed by (high, low) and the entries below are used too.
    bool feasibility_first = false;
    std::vector<std::uint64_t> high;  // one a row
    std::vector<WideRankEntry> wide_order;
    std::vector<WideRankEntry> wide_spare;
    std::vector<WideRankEntry> wide_others;
    std::vector<double> standing;  // the standings in their new order, while rows are placed
    // Room for a copy of every row, when the rows are placed from several threads; empty when
    // they are placed in place.
    std::vector<ParameterSet> rows;
};

// Populations up to this many rows get room for a copy of their rows in the ranking scratch:
// placing rows through the copy can be shared among threads; larger ones save the memory.
constexpr int kMaxCopiedRows = 1 << 18;

// Bytes of ranking scratch a population of `rows` rows takes.
[[nodiscard]] double rank_scratch_bytes(int rows);

// The sort keys of rows first ... last - 1 into scratch.keys (and, feasibility first, their
// standings' keys into scratch.high), which must have room for every row; parts covering all
// rows may run at once on different threads.
void rank_keys(const PopulationStore& pop, RankScratch& scratch, int first, int last);

// Works out the ranking order of the n rows whose keys rank_keys gave: afterwards row i is to
// take the contents of row scratch.order[i].row. Rows 0 ... top - 1 (top < 0: every row) get
// the rows a stable sort by cost puts there, ties and non-finite costs included; the others
// follow in an order fixed by the costs. Feasibility first, "by cost" reads "rows meeting
// every requirement by cost, then the others by violation, equal ones by cost". Rows
// 0 ... sorted - 1 may be in that order already,
// as after the last ranking when only later rows changed: that is checked, and then only the
// later rows that can reach the top are sorted, in O(n) by a radix sort of their keys.
void rank_order(RankScratch& scratch, int n, int top = -1, int sorted = 0);

// Moves the rows (and their standings, if kept) where rank_order said, in place: one
// permutation, each cycle followed once.
void place_ranked_rows(PopulationStore& pop, RankScratch& scratch);

// The same through scratch.rows, in parts that may run at once on different threads: first
// copy_ranked_rows for parts covering rows 0 ... n - 1, then, once all are done,
// copy_back_ranked_rows for such parts.
void copy_ranked_rows(const PopulationStore& pop, RankScratch& scratch, int first, int last);
void copy_back_ranked_rows(PopulationStore& pop, const RankScratch& scratch, int first, int last);

// rank_keys, rank_order, then place_ranked_rows; feasibility first when the rows have a
// standing.
void rank_population(PopulationStore& pop, RankScratch& scratch, int top = -1, int sorted = 0);

}  // namespace fuzzytune
