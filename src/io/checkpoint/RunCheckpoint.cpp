#include "io/checkpoint/RunCheckpoint.hpp"

namespace fuzzytune {

CheckpointState checkpoint_of(const TuningRun& run, const std::string& folder) {
    CheckpointState state;
    state.settings = run.settings();
    state.folder = folder;
    state.seed = run.seed();
    state.random_state = run.random().state();
    state.mutation_step = run.mutation_step();
    state.best_costs = run.best_costs();
    state.rows = &run.population()[0];
    state.row_count = static_cast<std::size_t>(run.population().size());
    return state;
}

CheckpointState checkpoint_of(const SearchRun& run, const std::string& folder) {
    CheckpointState state;
    state.settings = run.settings();
    state.folder = folder;
    state.seed = run.seed();
    state.best_costs = run.best_costs();
    state.method = run.method().text();
    state.search_state = run.saved_state();
    return state;
}

}  // namespace fuzzytune
