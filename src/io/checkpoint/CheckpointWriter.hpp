#pragma once

#include <string>

#include "base/Failure.hpp"
#include "io/checkpoint/CheckpointState.hpp"

namespace fuzzytune {

// Replaces `path` durably with a checkpoint of `state`: a temporary file beside it, fsynced,
// renamed over it and the folder fsynced, so the path holds the previous checkpoint or this
// one whole. The rows are streamed from the caller's storage. A failure (exit status 1) says
// what went wrong with the path and the system's reason.
[[nodiscard]] MaybeFailure write_checkpoint(const std::string& path, const CheckpointState& state);

}  // namespace fuzzytune
