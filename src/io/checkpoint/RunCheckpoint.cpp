#include "io/checkpoint/RunCheckpoint.hpp"

namespace fuzzytune {

CheckpointState checkpoint_of(const Run& run, const std::string& folder) {
    SavedRun saved = run.saved();
    CheckpointState state;
    state.settings = saved.settings;
    state.folder = folder;
    state.seed = saved.seed;
    state.random_state = saved.random_state;
    state.mutation_step = saved.mutation_step;
    state.best_costs = std::move(saved.best_costs);
    state.rows = saved.rows;
    state.row_count = saved.row_count;
    state.method = std::move(saved.method);
    state.search_state = std::move(saved.method_state);
    return state;
}

SavedRun saved_run_of(const CheckpointState& state) {
    SavedRun saved;
    saved.settings = state.settings;
    saved.seed = state.seed;
    saved.best_costs = state.best_costs;
    saved.random_state = state.random_state;
    saved.mutation_step = state.mutation_step;
    saved.method = state.method;
    saved.method_state = state.search_state;
    return saved;
}

}  // namespace fuzzytune
