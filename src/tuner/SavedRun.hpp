#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzzy/ParameterSet.hpp"
#include "tuner/Settings.hpp"

namespace fuzzytune {

// What a run carries from one generation boundary to the next, so that it can go on exactly
// from there. A run fills the parts it has: the built-in GA its random state, mutation step
// and rows (left in its own store, `rows` points at them); a library method its choice and
// its saved state as bytes.
struct SavedRun {
    Settings settings;
    std::uint32_t seed = 0;
    std::vector<double> best_costs;  // one per finished generation
    std::uint32_t random_state = 0;
    double mutation_step = 0.0;
    const ParameterSet* rows = nullptr;
    std::size_t row_count = 0;
    std::string method;        // as typed; empty for the built-in GA
    std::string method_state;  // the method's own state
};

}  // namespace fuzzytune
