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

bool ranks_before(double cost, double standing, double other_cost, double other_standing) {
    const bool meets = standing < 0;
    if (meets != (other_standing < 0)) {
        return meets;
    }
    if (meets || standing == other_standing) {
        return cost_before(cost, other_cost);
    }
    return standing < other_standing;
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

// The entries' keys byte by byte, least significant first: a plain key's eight bytes, or a
// wide key's low word then its high word.
template <typename Entry>
struct KeyBytes;

template <>
struct KeyBytes<RankEntry> {
    static constexpr int kCount = 8;
    static unsigned at(const RankEntry& e, int b) { return static_cast<unsigned>((e.key >> (8 * b)) & 0xff); }
    static bool less(const RankEntry& a, const RankEntry& b) { return a.key < b.key; }
};

template <>
struct KeyBytes<WideRankEntry> {
    static constexpr int kCount = 16;
    static unsigned at(const WideRankEntry& e, int b) {
        return static_cast<unsigned>((b < 8 ? e.low >> (8 * b) : e.high >> (8 * (b - 8))) & 0xff);
    }
    static bool less(const WideRankEntry& a, const WideRankEntry& b) {
        return a.high < b.high || (a.high == b.high && a.low < b.low);
    }
};

template <typename Entry>
using Counts = std::array<std::array<int, 256>, KeyBytes<Entry>::kCount>;

template <typename Entry>
inline void count_key(Counts<Entry>& counts, const Entry& e) {
    for (int b = 0; b < KeyBytes<Entry>::kCount; ++b) {
        ++counts[b][KeyBytes<Entry>::at(e, b)];
    }
}

// Sorts entries[0 ... n - 1], in row order on entry, by key; equal keys keep the row order.
// Least significant byte first, each pass stable; a byte that all keys share needs no pass.
// Returns where the result is: entries or spare.
template <typename Entry>
Entry* radix_sort(Entry* entries, Entry* spare, int n, Counts<Entry>& counts) {
    for (int b = 0; b < KeyBytes<Entry>::kCount; ++b) {
        std::array<int, 256>& count = counts[b];
        if (n == 0 || count[KeyBytes<Entry>::at(entries[0], b)] == n) {
            continue;
        }
        int at = 0;
        for (int& c : count) {
            const int here = c;
            c = at;
            at += here;
        }
        for (int i = 0; i < n; ++i) {
            spare[count[KeyBytes<Entry>::at(entries[i], b)]++] = entries[i];
        }
        std::swap(entries, spare);
    }
    return entries;
}

// rank_order over entries made by entry(i); `out` gets the order, the other two are scratch,
// each with room for n entries.
template <typename Entry, typename MakeEntry>
void order_entries(const MakeEntry& entry, int n, int top, int sorted, Entry* const out, Entry* const candidates,
                   Entry* const others) {
    const auto less = KeyBytes<Entry>::less;
    top = top < 0 || top > n ? n : top;
    int p = std::clamp(sorted, 0, n);
    // others: the sorted rows, then the rest
    for (int i = 0; i < p; ++i) {
        others[i] = entry(i);
        if (i > 0 && less(others[i], others[i - 1])) {
            p = 0;
            break;
        }
    }
    // A later row ranks behind every sorted row whose key is not above its own (its index is
    // larger), so with `top` sorted rows only keys below the key of sorted row top - 1 can
    // still reach the top.
    const bool bounded = top > 0 && p >= top;
    const Entry bound = bounded ? others[top - 1] : Entry{};
    Counts<Entry> counts{};
    int m = 0;
    int rest = p;
    for (int i = p; i < n; ++i) {
        const Entry e = entry(i);
        if (!bounded || less(e, bound)) {
            candidates[m++] = e;
            count_key(counts, e);
        } else {
            others[rest++] = e;
        }
    }
    const Entry* c = radix_sort(candidates, out, m, counts);
    if (c == out) {
        std::copy(out, out + m, candidates);
        c = candidates;
    }
    // Merge: on equal keys the sorted row first, its index being the smaller.
    int i = 0;
    int j = 0;
    int k = 0;
    while (i < p && j < m) {
        out[k++] = less(c[j], others[i]) ? c[j++] : others[i++];
    }
    while (i < p) {
        out[k++] = others[i++];
    }
    while (j < m) {
        out[k++] = c[j++];
    }
    std::copy(others + p, others + rest, out + k);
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
    if (scratch.feasibility_first) {
        for (int i = first; i < last; ++i) {
            const double standing = pop.standing(i);
            scratch.high[static_cast<std::size_t>(i)] = standing < 0 ? 0 : rank_key(standing);
        }
    }
}

void rank_order(RankScratch& scratch, int n, int top, int sorted) {
    const std::uint64_t* const keys = scratch.keys.data();
    scratch.order.resize(static_cast<std::size_t>(n));
    if (!scratch.feasibility_first) {
        scratch.spare.resize(static_cast<std::size_t>(n));
        scratch.others.resize(static_cast<std::size_t>(n));
        order_entries([keys](int i) { return RankEntry{keys[i], i}; }, n, top, sorted, scratch.order.data(),
                      scratch.spare.data(), scratch.others.data());
        return;
    }
    const std::uint64_t* const high = scratch.high.data();
    scratch.wide_order.resize(static_cast<std::size_t>(n));
    scratch.wide_spare.resize(static_cast<std::size_t>(n));
    scratch.wide_others.resize(static_cast<std::size_t>(n));
    order_entries([keys, high](int i) { return WideRankEntry{high[i], keys[i], i}; }, n, top, sorted,
                  scratch.wide_order.data(), scratch.wide_spare.data(), scratch.wide_others.data());
    for (int i = 0; i < n; ++i) {
        const WideRankEntry& e = scratch.wide_order[static_cast<std::size_t>(i)];
        scratch.order[static_cast<std::size_t>(i)] = RankEntry{e.low, e.row};
    }
}

void place_ranked_rows(PopulationStore& pop, RankScratch& scratch) {
    std::vector<RankEntry>& order = scratch.order;
    const int n = pop.size();
    if (pop.has_standing()) {
        scratch.standing.resize(static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i) {
            scratch.standing[static_cast<std::size_t>(i)] = pop.standing(order[static_cast<std::size_t>(i)].row);
        }
        for (int i = 0; i < n; ++i) {
            pop.standing(i) = scratch.standing[static_cast<std::size_t>(i)];
        }
    }
    // Row i takes the contents of row order[i]; follow each cycle once, marking done rows.
    for (int start = 0; start < n; ++start) {
        if (order[start].row < 0 || order[start].row == start) {
            continue;
        }
        // The GA's rows: the breakpoints and the cost are all they hold.
        ParameterSet held{};
        copy_breakpoint_row(held, pop[start]);
        int row = start;
        while (order[row].row != start) {
            const int from = order[row].row;
            copy_breakpoint_row(pop[row], pop[from]);
            order[row].row = -1;
            row = from;
        }
        copy_breakpoint_row(pop[row], held);
        order[row].row = -1;
    }
}

void copy_ranked_rows(const PopulationStore& pop, RankScratch& scratch, int first, int last) {
    for (int i = first; i < last; ++i) {
        copy_breakpoint_row(scratch.rows[static_cast<std::size_t>(i)], pop[scratch.order[static_cast<std::size_t>(i)].row]);
    }
    if (pop.has_standing()) {
        for (int i = first; i < last; ++i) {
            scratch.standing[static_cast<std::size_t>(i)] = pop.standing(scratch.order[static_cast<std::size_t>(i)].row);
        }
    }
}

void copy_back_ranked_rows(PopulationStore& pop, const RankScratch& scratch, int first, int last) {
    for (int i = first; i < last; ++i) {
        copy_breakpoint_row(pop[i], scratch.rows[static_cast<std::size_t>(i)]);
    }
    if (pop.has_standing()) {
        for (int i = first; i < last; ++i) {
            pop.standing(i) = scratch.standing[static_cast<std::size_t>(i)];
        }
    }
}

void rank_population(PopulationStore& pop, RankScratch& scratch, int top, int sorted) {
    scratch.keys.resize(static_cast<std::size_t>(pop.size()));
    scratch.feasibility_first = pop.has_standing();
    if (scratch.feasibility_first) {
        scratch.high.resize(static_cast<std::size_t>(pop.size()));
    }
    rank_keys(pop, scratch, 0, pop.size());
    rank_order(scratch, pop.size(), top, sorted);
    place_ranked_rows(pop, scratch);
}

}  // namespace fuzzytune
