#pragma once

#include <string>

#include "io/checkpoint/CheckpointState.hpp"
#include "tuner/TuningRun.hpp"

namespace fuzzytune {

// The checkpoint of `run` as it stands, its rows left in the run's store.
[[nodiscard]] CheckpointState checkpoint_of(const TuningRun& run, const std::string& folder);

}  // namespace fuzzytune
