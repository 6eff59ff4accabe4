#pragma once

#include <string>

#include "io/checkpoint/CheckpointState.hpp"
#include "tuner/Run.hpp"

namespace fuzzytune {

// The checkpoint of `run` as it stands; a run of the built-in GA leaves its rows in its store.
[[nodiscard]] CheckpointState checkpoint_of(const Run& run, const std::string& folder);

}  // namespace fuzzytune
