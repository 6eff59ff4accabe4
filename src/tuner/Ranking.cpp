#include "tuner/Ranking.hpp"

#include <algorithm>
#include <cmath>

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

void rank_population(PopulationStore& pop, RankScratch& scratch, int top) {
    const int n = pop.size();
    std::vector<int>& order = scratch.order;
    std::vector<double>& costs = scratch.costs;
    order.resize(static_cast<std::size_t>(n));
    costs.resize(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        order[i] = i;
        costs[i] = pop[i][kCostSlot];  // compact copy: the sort then stays in cache
    }
    // Cost order, then row index: exactly where a stable sort places each row, ties and
    // non-finite costs included.
    const auto before = [&costs](int a, int b) {
        if (cost_before(costs[a], costs[b])) {
            return true;
        }
        return !cost_before(costs[b], costs[a]) && a < b;
    };
    if (top >= 0 && top < n) {
        std::nth_element(order.begin(), order.begin() + top, order.end(), before);
        std::sort(order.begin(), order.begin() + top, before);
    } else {
        std::sort(order.begin(), order.end(), before);
    }
    // Row i takes the contents of row order[i]; follow each cycle once, marking done rows.
    for (int start = 0; start < n; ++start) {
        if (order[start] < 0 || order[start] == start) {
            continue;
        }
        const ParameterSet held = pop[start];
        int row = start;
        while (order[row] != start) {
            const int from = order[row];
            pop[row] = pop[from];
            order[row] = -1;
            row = from;
        }
        pop[row] = held;
        order[row] = -1;
    }
}

}  // namespace fuzzytune
