#pragma once

#include <string>

#include "io/checkpoint/CheckpointState.hpp"
#include "search/SearchRun.hpp"
#include "tuner/TuningRun.hpp"

namespace fuzzytune {

// The checkpoint of `run` as it stands, its rows left in the run's store.
[[nodiscard]] CheckpointState checkpoint_of(const TuningRun& run, const std::string& folder);

// The checkpoint of a run of one of the library's methods: no rows, the method's state instead.
CheckpointState checkpoint_of(const SearchRun& run, const std::string& folder);

}  // namespace fuzzytune
