#pragma once

#include <cstddef>
#include <functional>
#include <vector>

#include "fuzzy/ControllerStructure.hpp"
#include "fuzzy/ParameterSet.hpp"
#include "plant/Scenario.hpp"
#include "plant/ScenarioRun.hpp"

namespace fuzzytune {

// Runs job(part, parts) for part = 0 ... parts - 1, one part a thread at once, and returns
// when every part is done; for work whose result does not depend on which thread does which
// part. The default runs the one part on the calling thread.
using InParts = std::function<void(const std::function<void(int part, int parts)>& job)>;

void in_one_part(const std::function<void(int part, int parts)>& job);

// A scenario run's angle and force after steps 1 ... steps (index k - 1), as the lanes keep them.
struct StepRecord {
    const double* angle;
    const double* force;
    long steps;
};

// The angles and forces of a record of every column.
inline StepRecord step_record(const ScenarioSteps& steps) {
    return StepRecord{steps.angle.data(), steps.force.data(), steps.size()};
}

// Runs every scenario (each accepted by scenario_problem) once under the controller of `row`,
// side by side in the lanes of the pair kernel on the threads of `in_parts`, and calls
// visit(i, record) with scenario i's record on whichever thread ran it, in no set order: visit
// must only write what belongs to scenario i. The record is simulate_scenario's bit for bit, on
// every thread count and kernel variant. The row is a controller of structure kind `kind`.
void for_each_scenario(const ParameterSet& row, const std::vector<Scenario>& scenarios,
                       const std::function<void(std::size_t i, const StepRecord& record)>& visit,
                       const InParts& in_parts = in_one_part, ControllerKind kind = ControllerKind::breakpoints);

}  // namespace fuzzytune
