#pragma once

#include <cstddef>
#include <functional>
#include <vector>

#include "fuzzy/PreparedController.hpp"
#include "plant/Scenario.hpp"
#include "plant/ScenarioRun.hpp"

namespace fuzzytune {

// Runs job(part, parts) for part = 0 ... parts - 1, one part a thread at once, and returns
// when every part is done; for work whose result does not depend on which thread does which
// part. The default runs the one part on the calling thread.
using InParts = std::function<void(const std::function<void(int part, int parts)>& job)>;

void in_one_part(const std::function<void(int part, int parts)>& job);

// Runs every scenario (each accepted by scenario_problem) once under `controller` and calls
// visit(i, steps) with scenario i's record, on whichever thread ran it, in no set order: visit
// must only write what belongs to scenario i. Each run is simulate_scenario's, so what visit
// sees is the same on every thread count.
void for_each_scenario(const PreparedController& controller, const std::vector<Scenario>& scenarios,
                       const std::function<void(std::size_t i, const ScenarioSteps& steps)>& visit,
                       const InParts& in_parts = in_one_part);

}  // namespace fuzzytune
