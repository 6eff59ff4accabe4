#pragma once

#include <optional>
#include <vector>

#include "plant/Requirement.hpp"
#include "plant/ScenarioMetrics.hpp"
#include "plant/ScenarioScore.hpp"
#include "plant/ScoreAggregate.hpp"

namespace fuzzytune {

// The most objectives a multi-objective run minimises at once.
constexpr int kMaxObjectives = 3;

// One objective of a multi-objective run: a number of each scenario taken over the set.
struct ObjectiveMeasure {
    // The scenario's metric; none: its score under the run's weights (what a run's cost sums).
    std::optional<MetricField> metric;
    // The statistic over the scenarios: `percent` 1 ... 100 the nearest rank as requirements
    // take it (NaN above every number), 0 the aggregate (mean, max or cvar).
    Aggregate aggregate;
    int percent = 0;
};

// The objective's value over metrics[0 ... count - 1] (count >= 1), the same bits for the same
// metrics. `values` and `scratch` have room for count numbers each and are overwritten.
double objective_value(const ObjectiveMeasure& objective, const ScoreWeights& weights, const ScenarioMetrics* metrics,
                       long count, double* values, double* scratch);

}  // namespace fuzzytune
