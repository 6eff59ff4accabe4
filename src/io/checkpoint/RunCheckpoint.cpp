/*
 * Builds a checkpoint state from the run's saved state and the given folder.
 */
#include "io/checkpoint/RunCheckpoint.hpp"

namespace fuzzytune {

CheckpointState checkpoint_of(const Run& run, const std::string& folder) {
    CheckpointState state;
    state.run = run.saved();
    state.folder = folder;
    return state;
}

}  // namespace fuzzytune
