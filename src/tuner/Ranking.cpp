#include "tuner/Ranking.hpp"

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
}  // namespace

void rank_population(PopulationStore& pop, RankScratch& scratch) {
    const int n = pop.size();
    std::vector<RankEntry>& order = scratch.order;
    std::vector<RankEntry>& spare = scratch.spare;
    order.resize(static_cast<std::size_t>(n));
    spare.resize(static_cast<std::size_t>(n));
    // One pass counts every byte of every key.
    std::array<std::array<int, 256>, 8> counts{};
    for (int i = 0; i < n; ++i) {
        const std::uint64_t key = rank_key(pop[i][kCostSlot]);
        order[i] = RankEntry{key, i};
        for (int b = 0; b < 8; ++b) {
            ++counts[b][(key >> (8 * b)) & 0xff];
        }
    }
    // Least significant byte first; each pass is stable, so equal keys keep the row order:
    // cost order, then row index, which is where a stable sort places each row. A byte that
    // all keys share needs no pass.
    for (int b = 0; b < 8; ++b) {
        std::array<int, 256>& count = counts[b];
        if (n == 0 || count[(order[0].key >> (8 * b)) & 0xff] == n) {
            continue;
        }
        int at = 0;
        for (int& c : count) {
            const int here = c;
            c = at;
            at += here;
        }
        for (const RankEntry& e : order) {
            spare[count[(e.key >> (8 * b)) & 0xff]++] = e;
        }
        order.swap(spare);
    }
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

}  // namespace fuzzytune
