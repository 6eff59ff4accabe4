#include "tuner/Ranking.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace fuzzytune {

namespace {
int cost_class(double c) {
    if (std::isnan(c)) {
        return 2;
    }
    return std::isinf(c) ? 1 : 0;
}
}  // namespace

bool cost_before(double a, double b) {
    const int ca = cost_class(a);
    const int cb = cost_class(b);
    if (ca != cb) {
        return ca < cb;
    }
    return ca == 0 && a < b;
}

namespace {
// Equal keys for costs that cost_before leaves unordered (-0 and +0, all infinities, all
// NaNs), and unsigned key order where it orders them.
std::uint64_t rank_key(double c) {
    constexpr std::uint64_t kSign = std::uint64_t{1} << 63;
    if (std::isnan(c)) {
        return ~std::uint64_t{0};
    }
    if (std::isinf(c)) {
        return ~std::uint64_t{0} - 1;  // above every finite key, the largest being 0xffef...
    }
    if (c == 0) {
        c = 0;
    }
    std::uint64_t bits;
    std::memcpy(&bits, &c, sizeof bits);
    return (bits & kSign) != 0 ? ~bits : bits | kSign;
}

using Counts = std::array<std::array<int, 256>, 8>;

inline void count_key(Counts& counts, std::uint64_t key) {
    for (int b = 0; b < 8; ++b) {
        ++counts[b][(key >> (8 * b)) & 0xff];
    }
}

// Sorts entries[0 ... n - 1], in row order on entry, by key; equal keys keep the row order.
// Least significant byte first, each pass stable; a byte that all keys share needs no pass.
// Returns where the result is: entries or spare.
RankEntry* radix_sort(RankEntry* entries, RankEntry* spare, int n, Counts& counts) {
    for (int b = 0; b < 8; ++b) {
        std::array<int, 256>& count = counts[b];
        if (n == 0 || count[(entries[0].key >> (8 * b)) & 0xff] == n) {
            continue;
        }
        int at = 0;
        for (int& c : count) {
            const int here = c;
            c = at;
            at += here;
        }
        for (int i = 0; i < n; ++i) {
            spare[count[(entries[i].key >> (8 * b)) & 0xff]++] = entries[i];
        }
        std::swap(entries, spare);
    }
    return entries;
}
}  // namespace

double rank_scratch_bytes(int rows) {
    const double n = rows > 0 ? rows : 0;
    return n * (sizeof(std::uint64_t) + 3 * sizeof(RankEntry) + (rows <= kMaxCopiedRows ? sizeof(ParameterSet) : 0));
}

void rank_keys(const PopulationStore& pop, RankScratch& scratch, int first, int last) {
    for (int i = first; i < last; ++i) {
        scratch.keys[static_cast<std::size_t>(i)] = rank_key(pop[i][kCostSlot]);
    }
}

void rank_order(RankScratch& scratch, int n, int top, int sorted) {
    const std::uint64_t* const keys = scratch.keys.data();
    top = top < 0 || top > n ? n : top;
    int p = std::clamp(sorted, 0, n);
    scratch.order.resize(static_cast<std::size_t>(n));
    scratch.spare.resize(static_cast<std::size_t>(n));
    scratch.others.resize(static_cast<std::size_t>(n));
    RankEntry* const out = scratch.order.data();
    RankEntry* const candidates = scratch.spare.data();
    RankEntry* const others = scratch.others.data();  // the sorted rows, then the rest

    for (int i = 0; i < p; ++i) {
        others[i] = RankEntry{keys[i], i};
        if (i > 0 && others[i].key < others[i - 1].key) {
            p = 0;
            break;
        }
    }
    // A later row ranks behind every sorted row whose key is not above its own (its index is
    // larger), so with `top` sorted rows only keys below the key of sorted row top - 1 can
    // still reach the top.
    const bool bounded = top > 0 && p >= top;
    const std::uint64_t bound = bounded ? others[top - 1].key : 0;
    Counts counts{};
    int m = 0;
    int rest = p;
    for (int i = p; i < n; ++i) {
        const RankEntry e{keys[i], i};
        if (!bounded || e.key < bound) {
            candidates[m++] = e;
            count_key(counts, e.key);
        } else {
            others[rest++] = e;
        }
    }
    const RankEntry* c = radix_sort(candidates, out, m, counts);
    if (c == out) {
        std::copy(out, out + m, candidates);
        c = candidates;
    }
    // Merge: on equal keys the sorted row first, its index being the smaller.
    int i = 0;
    int j = 0;
    int k = 0;
    while (i < p && j < m) {
        out[k++] = c[j].key < others[i].key ? c[j++] : others[i++];
    }
    while (i < p) {
        out[k++] = others[i++];
    }
    while (j < m) {
        out[k++] = c[j++];
    }
    std::copy(others + p, others + rest, out + k);
}

void place_ranked_rows(PopulationStore& pop, RankScratch& scratch) {
    std::vector<RankEntry>& order = scratch.order;
    const int n = pop.size();
    // Row i takes the contents of row order[i]; follow each cycle once, marking done rows.
    for (int start = 0; start < n; ++start) {
        if (order[start].row < 0 || order[start].row == start) {
            continue;
        }
        const ParameterSet held = pop[start];
        int row = start;
        while (order[row].row != start) {
            const int from = order[row].row;
            pop[row] = pop[from];
            order[row].row = -1;
            row = from;
        }
        pop[row] = held;
        order[row].row = -1;
    }
}

void copy_ranked_rows(const PopulationStore& pop, RankScratch& scratch, int first, int last) {
    for (int i = first; i < last; ++i) {
        scratch.rows[static_cast<std::size_t>(i)] = pop[scratch.order[static_cast<std::size_t>(i)].row];
    }
}

void copy_back_ranked_rows(PopulationStore& pop, const RankScratch& scratch, int first, int last) {
    for (int i = first; i < last; ++i) {
        pop[i] = scratch.rows[static_cast<std::size_t>(i)];
    }
}

void rank_population(PopulationStore& pop, RankScratch& scratch, int top, int sorted) {
    scratch.keys.resize(static_cast<std::size_t>(pop.size()));
    rank_keys(pop, scratch, 0, pop.size());
    rank_order(scratch, pop.size(), top, sorted);
    place_ranked_rows(pop, scratch);
}

}  // namespace fuzzytune
