#pragma once

#include <cstddef>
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

// The order of nearest ranks: ascending, NaN above everything.
[[nodiscard]] bool rank_before(double a, double b);

// Where the value of rank ceil(percent N / 100) lies among n >= 1 values in rank order,
// percent 1 ... 100.
[[nodiscard]] inline std::size_t nearest_rank_index(int percent, std::size_t n) {
    return (static_cast<std::size_t>(percent) * n + 99) / 100 - 1;
}

// Needs at least one scenario.
AssessmentSummary summarize(const std::vector<ScenarioMetrics>& metrics);

}  // namespace fuzzytune
