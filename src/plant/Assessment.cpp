/*
 * Simulates one controller over a set of scenarios, measures each run and summarizes the results.
 */
#include "plant/Assessment.hpp"

namespace fuzzytune {

Assessment assess(const ParameterSet& row, const std::vector<Scenario>& scenarios, double band,
                  const InParts& in_parts, ControllerKind kind) {
    Assessment a;
    a.band = band;
    // Sized beforehand, so each scenario stores into its own slot whatever the finishing order.
    a.metrics.resize(scenarios.size());
    for_each_scenario(
        row, scenarios,
        [&](std::size_t i, const StepRecord& r) { a.metrics[i] = measure(r.angle, r.force, r.steps, band); },
        in_parts, kind);
    a.summary = summarize(a.metrics);
    return a;
}

}  // namespace fuzzytune
