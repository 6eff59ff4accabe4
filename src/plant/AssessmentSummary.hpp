#pragma once

#include <vector>

#include "plant/ScenarioMetrics.hpp"

namespace fuzzytune {

// Median, 95th percentile and worst of one metric over the scenarios, by nearest rank: the
// value at rank ceil(p N) of the N values in ascending order, NaN ranked above everything.
// A settling time of none counts as +infinity.
struct Spread {
    double median = 0;
    double p95 = 0;
    double worst = 0;
};

struct AssessmentSummary {
    long count = 0;
    long settled = 0;
    long fell = 0;
    Spread cost;
    Spread residual;
    Spread settling_time;
    Spread peak_force;
};

// Needs at least one scenario.
AssessmentSummary summarize(const std::vector<ScenarioMetrics>& metrics);

}  // namespace fuzzytune
