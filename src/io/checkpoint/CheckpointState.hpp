#pragma once

#include <string>

#include "tuner/SavedRun.hpp"

namespace fuzzytune {

// Everything a run needs to go on exactly from a generation boundary, as a checkpoint file
// holds it: the run's saved state, where its log goes and how it scores. The rows stay in the
// run's own storage: the writer streams them from `run.rows`, the reader streams them into
// storage the caller provides.
struct CheckpointState {
    SavedRun run;
    std::string folder;  // as typed
    // How the run scores its rows beyond the nominal run (its scenario set itself, the
    // scoring) and the search box, as training_json writes them with the scenario list;
    // empty for a run that has none of it.
    std::string training;

    int generations_done() const { return static_cast<int>(run.best_costs.size()); }
};

}  // namespace fuzzytune
