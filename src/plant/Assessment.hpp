#pragma once

#include <vector>

#include "fuzzy/ParameterSet.hpp"
#include "plant/AssessmentSummary.hpp"
#include "plant/EachScenario.hpp"
#include "plant/Scenario.hpp"
#include "plant/ScenarioMetrics.hpp"

namespace fuzzytune {

// A controller's metrics on each scenario of a set, in the set's order, and their summary.
struct Assessment {
    double band = kDefaultBand;
    std::vector<ScenarioMetrics> metrics;
    AssessmentSummary summary;
};

// Runs every scenario (at least one, each accepted by scenario_problem) under the controller of
// `row`, the scenarios side by side in lanes shared among the threads of `in_parts`; each
// scenario's metrics are measure's of simulate_scenario's record, the same on every thread
// count and kernel variant. The row is a controller of structure kind `kind`.
Assessment assess(const ParameterSet& row, const std::vector<Scenario>& scenarios, double band,
                  const InParts& in_parts = in_one_part, ControllerKind kind = ControllerKind::breakpoints);

}  // namespace fuzzytune
