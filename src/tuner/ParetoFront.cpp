/*
 * Keeps the set of mutually non-dominated rows, picks a compromise row from it and derives the
 * point hypervolumes are measured from. Smaller values are better throughout. Rows enter through
 * offer, which keeps the entries in the order found; knee relies on that order to settle ties.
 */
#include "tuner/ParetoFront.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace fuzzytune {

// (1, 2) dominates (1, 3), but equal vectors do not dominate each other, hence the separate
// equality test in offer.
bool dominates(const double* a, const double* b, int count) {
    bool better = false;
    for (int k = 0; k < count; ++k) {
        if (a[k] > b[k]) {
            return false;
        }
        better = better || a[k] < b[k];
    }
    return better;
}

void ParetoFront::offer(const ParameterSet& row, const double* objectives) {
    for (int k = 0; k < count_; ++k) {
        // Comparisons with NaN are false, so dominates would treat such a value as no worse than
        // any other.
        if (std::isnan(objectives[k])) {
            return;
        }
    }
    for (const FrontEntry& entry : entries_) {
        const double* held = entry.objectives.data();
        if (dominates(held, objectives, count_) || std::equal(held, held + count_, objectives) ||
            same_parameters(entry.row, row)) {
            return;
        }
    }
    // Reached only once no entry refuses the row. remove_if keeps the remaining entries in order.
    entries_.erase(std::remove_if(entries_.begin(), entries_.end(),
                                  [&](const FrontEntry& entry) {
                                      return dominates(objectives, entry.objectives.data(), count_);
                                  }),
                   entries_.end());
    FrontEntry entry;
    entry.row = row;
    std::copy(objectives, objectives + count_, entry.objectives.begin());
    entries_.push_back(entry);
}

int ParetoFront::knee(int skip) const {
    std::array<double, kMaxObjectives> low{};
    std::array<double, kMaxObjectives> high{};
    for (int k = 0; k < count_; ++k) {
        low[k] = std::numeric_limits<double>::infinity();
        high[k] = -std::numeric_limits<double>::infinity();
        // The ranges include the skipped entry, so the first and second knee are measured on the
        // same scale.
        for (const FrontEntry& entry : entries_) {
            low[k] = std::min(low[k], entry.objectives[k]);
            high[k] = std::max(high[k], entry.objectives[k]);
        }
    }
    int chosen = -1;
    double smallest = 0;
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        if (static_cast<int>(i) == skip) {
            continue;
        }
        double sum = 0;
        for (int k = 0; k < count_; ++k) {
            const double range = high[k] - low[k];
            const double v = entries_[i].objectives[k];
            // For entries (0, 10), (2, 4) and (10, 0) the sums are 1, 0.6 and 1, so index 1 is
            // chosen; with 1 skipped, index 0 wins the tie. An infinite value makes the range
            // non-finite and drops the objective for all entries.
            if (std::isfinite(range) && range > 0) {
                sum = sum + (std::isfinite(v) ? (v - low[k]) / range : 1.0);
            }
        }
        if (chosen < 0 || sum < smallest) {
            chosen = static_cast<int>(i);
            smallest = sum;
        }
    }
    return chosen;
}

std::vector<double> reference_point(const std::vector<double>& values, int count) {
    std::vector<double> reference(static_cast<std::size_t>(count), 1.0);
    // `count` must not be 0.
    const std::size_t rows = values.size() / static_cast<std::size_t>(count);
    for (int k = 0; k < count; ++k) {
        double low = std::numeric_limits<double>::infinity();
        double high = -std::numeric_limits<double>::infinity();
        for (std::size_t r = 0; r < rows; ++r) {
            const double v = values[r * static_cast<std::size_t>(count) + static_cast<std::size_t>(k)];
            if (std::isfinite(v)) {
                low = std::min(low, v);
                high = std::max(high, v);
            }
        }
        if (!std::isfinite(high)) {
            continue;
        }
        const double range = high - low;
        // Finite values 1 and 3 give 3.2. A lone -4 gives -3.6: the absolute value keeps the
        // margin on the worse side.
        const double margin = range > 0 ? range / 10 : high != 0 ? std::fabs(high) / 10 : 1.0;
        reference[static_cast<std::size_t>(k)] = high + margin;
    }
    return reference;
}

}  // namespace fuzzytune
