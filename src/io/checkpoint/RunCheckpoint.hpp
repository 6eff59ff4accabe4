#pragma once

#include <string>

#include "io/checkpoint/CheckpointState.hpp"
#include "tuner/Run.hpp"
#include "tuner/SavedRun.hpp"

namespace fuzzytune {

// The checkpoint of `run` as it stands; a run of the built-in GA leaves its rows in its store.
[[nodiscard]] CheckpointState checkpoint_of(const Run& run, const std::string& folder);

// The run a checkpoint holds, its rows (if any) still to be read into the run's store.
[[nodiscard]] SavedRun saved_run_of(const CheckpointState& state);

}  // namespace fuzzytune
