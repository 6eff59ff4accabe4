#pragma once

#include "fuzzy/ParameterSet.hpp"

namespace fuzzytune {

// Seven passes of neighbour exchanges within each group of seven breakpoints; afterwards
// every group ascends. No exchange crosses from one group into the next.
inline void reorder_groups(ParameterSet& row) {
    for (int pass = 0; pass < kGroupSize; ++pass) {
        for (int start : kGroupStarts) {
            for (int k = start; k < start + kGroupSize - 1; ++k) {
                if (row[k] > row[k + 1]) {
                    const double held = row[k];
                    row[k] = row[k + 1];
                    row[k + 1] = held;
                }
            }
        }
    }
}

}  // namespace fuzzytune
