#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzzy/ParameterSet.hpp"
#include "tuner/Settings.hpp"

namespace fuzzytune {

// Everything a run needs to go on exactly from a generation boundary, as a checkpoint file
// holds it. The rows stay in the run's own storage: the writer streams them from `rows`, the
// reader streams them into storage the caller provides.
struct CheckpointState {
    Settings settings;
    std::string folder;  // as typed
    std::uint32_t seed = 0;
    std::uint32_t random_state = 0;
    double mutation_step = 0.0;
    std::vector<double> best_costs;  // one per finished generation
    const ParameterSet* rows = nullptr;
    std::size_t row_count = 0;
    // A run of one of the library's methods: its choice as typed (empty for the built-in GA)
    // and the method's saved state.
    std::string method;
    std::string search_state;
    // How the run scores its rows beyond the nominal run (its scenario set itself, the
    // scoring) and the search box, as training_json writes them with the scenario list;
    // empty for a run that has none of it.
    std::string training;

    int generations_done() const { return static_cast<int>(best_costs.size()); }
};

}  // namespace fuzzytune
