#pragma once

#include <vector>

#include "plant/ScenarioObjective.hpp"

namespace fuzzytune {

// An objective as bytes for another process of the same build: every number bit for bit.
std::vector<char> objective_bytes(const ScenarioObjective& objective);
// Reads objective_bytes back.
ScenarioObjective objective_from_bytes(const std::vector<char>& bytes);

}  // namespace fuzzytune
