#pragma once

#include <vector>

#include "fuzzy/PreparedController.hpp"
#include "plant/AssessmentSummary.hpp"
#include "plant/Scenario.hpp"
#include "plant/ScenarioMetrics.hpp"

namespace fuzzytune {

// A controller's metrics on each scenario of a set, in the set's order, and their summary.
struct Assessment {
    double band = kDefaultBand;
    std::vector<ScenarioMetrics> metrics;
    AssessmentSummary summary;
};

// Runs every scenario (at least one, each accepted by scenario_problem) on one thread.
Assessment assess(const PreparedController& controller, const std::vector<Scenario>& scenarios, double band);

}  // namespace fuzzytune
