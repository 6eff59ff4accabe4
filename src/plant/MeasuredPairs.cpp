/*
 * Deals out pairs from one shared atomic counter and writes each record's metrics to the slot its
 * index came from.
 */
#include "plant/MeasuredPairs.hpp"

namespace fuzzytune {

bool MeasuredPairs::next(Pair& pair) {
    // Relaxed order is enough: callers only need distinct indices.
    const long i = next_.fetch_add(1, std::memory_order_relaxed);
    if (i >= count_) {
        return false;
    }
    pair = Pair{static_cast<int>(i / per_row_), static_cast<int>(i % per_row_)};
    return true;
}

void MeasuredPairs::ended(const Pair& pair, const double* angle, const double* force, long steps) {
    metrics_[static_cast<long>(pair.row) * per_row_ + pair.scenario] = measure(angle, force, steps, band_);
}

}  // namespace fuzzytune
