#include "plant/Assessment.hpp"


namespace fuzzytune {

Assessment assess(const PreparedController& controller, const std::vector<Scenario>& scenarios, double band,
                  const InParts& in_parts) {
    Assessment a;
    a.band = band;
    a.metrics.resize(scenarios.size());
    for_each_scenario(
        controller, scenarios, [&](std::size_t i, const ScenarioSteps& steps) { a.metrics[i] = measure(steps, band); },
        in_parts);
    a.summary = summarize(a.metrics);
    return a;
}

}  // namespace fuzzytune
