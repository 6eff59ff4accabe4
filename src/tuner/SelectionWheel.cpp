#include "tuner/SelectionWheel.hpp"

#include <algorithm>
#include <cmath>

namespace fuzzytune {

void SelectionWheel::update(const PopulationStore& pop) {
    const int parents = static_cast<int>(entries_.size());
    double m = 0.0;
    for (int i = 0; i < parents; ++i) {
        const double cost = pop[i][kCostSlot];
        if (std::isfinite(cost) && cost > m) {
            m = cost;
        }
    }
    // A parent whose cost is not finite keeps the smallest weight instead of poisoning the wheel.
    double sum = 0.0;
    for (int i = 0; i < parents; ++i) {
        const double cost = pop[i][kCostSlot];
        const double w = std::isfinite(cost) ? m - cost + 0.0001 : 0.0001;
        entries_[i] = w;
        sum += w;
    }
    for (double& w : entries_) {
        w /= sum;
    }
    for (int i = 1; i < parents; ++i) {
        entries_[i] = entries_[i - 1] + entries_[i];
    }
}

int SelectionWheel::pick(double u) const {
    // Every weight is non-negative, so the running sums never decrease and the first entry
    // greater than u is found by bisection.
    const auto it = std::upper_bound(entries_.begin(), entries_.end(), u);
    if (it == entries_.end()) {
        return static_cast<int>(entries_.size()) - 1;
    }
    return static_cast<int>(it - entries_.begin());
}

}  // namespace fuzzytune
