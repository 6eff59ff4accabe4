#pragma once

#include <string>

#include "io/checkpoint/CheckpointState.hpp"

namespace fuzzytune {

// Replaces `path` durably with a checkpoint of `state`: a temporary file beside it, fsynced,
// renamed over it and the folder fsynced, so the path holds the previous checkpoint or this
// one whole. The rows are streamed from the caller's storage. Returns an empty string on
// success, otherwise what went wrong with the path and the system's reason.
std::string write_checkpoint(const std::string& path, const CheckpointState& state);

}  // namespace fuzzytune
