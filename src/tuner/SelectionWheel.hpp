#pragma once

#include <vector>

#include "tuner/PopulationStore.hpp"

namespace fuzzytune {

// Cumulative normalised fitness weights of the parent rows 0 ... half - 1.
class SelectionWheel {
public:
    explicit SelectionWheel(int parents) : entries_(static_cast<std::size_t>(parents)) {}

    // Rebuilds the wheel from the parents' current costs.
    void update(const PopulationStore& pop);

    // The first parent whose entry is strictly greater than u; the last parent when none is.
    int pick(double u) const;

    const std::vector<double>& entries() const { return entries_; }

private:
    std::vector<double> entries_;
};

}  // namespace fuzzytune
