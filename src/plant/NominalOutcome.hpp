#pragma once

#include <optional>

#include "fuzzy/ControllerStructure.hpp"
#include "fuzzy/ParameterSet.hpp"
#include "plant/Scenario.hpp"
#include "plant/ScenarioMetrics.hpp"

namespace fuzzytune {

// How a controller did on one scenario, as a run's last word on its best row: the metrics and,
// when the pole fell, the first time its angle passed pi/2 (or was not finite).
struct NominalOutcome {
    ScenarioMetrics metrics;
    std::optional<double> fell_at;  // s
};

// `scenario` must be one that scenario_problem accepts.
// The row is a controller of structure kind `kind`.
[[nodiscard]] NominalOutcome nominal_outcome(const ParameterSet& row, const Scenario& scenario, double band,
                                             ControllerKind kind = ControllerKind::breakpoints);

}  // namespace fuzzytune
