/*
 * Condenses per-scenario metrics into counts and a spread for each metric. summarize gathers each
 * metric into its own list; spread sorts that list with rank_before and picks values by nearest
 * rank.
 */
#include "plant/AssessmentSummary.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace fuzzytune {

bool rank_before(double a, double b) {
    // NaN goes before nothing, not even another NaN, which keeps the strict weak ordering
    // std::sort requires.
    if (std::isnan(a)) {
        return false;
    }
    return std::isnan(b) || a < b;
}

namespace {
Spread spread(std::vector<double> values) {
    std::sort(values.begin(), values.end(), rank_before);
    const std::size_t n = values.size();
    // Of 10 values, 50 percent gives index 599 / 100 - 1 = 4 and 95 percent gives 1049 / 100 - 1 =
    // 9, the worst itself.
    const auto rank = [&](int percent) { return values[nearest_rank_index(percent, n)]; };
    return {rank(50), rank(95), values.back()};
}
}  // namespace

AssessmentSummary summarize(const std::vector<ScenarioMetrics>& metrics) {
    AssessmentSummary s;
    s.count = static_cast<long>(metrics.size());
    std::vector<double> cost;
    std::vector<double> residual;
    std::vector<double> settling;
    std::vector<double> force;
    for (const ScenarioMetrics& m : metrics) {
        s.settled += m.settled ? 1 : 0;
        s.fell += m.fell ? 1 : 0;
        cost.push_back(m.cost);
        residual.push_back(m.residual);
        settling.push_back(m.settling_time.value_or(std::numeric_limits<double>::infinity()));
        force.push_back(m.peak_force);
    }
    s.cost = spread(std::move(cost));
    s.residual = spread(std::move(residual));
    s.settling_time = spread(std::move(settling));
    s.peak_force = spread(std::move(force));
    return s;
}

}  // namespace fuzzytune
