#include "plant/Assessment.hpp"

#include "plant/ScenarioRun.hpp"

namespace fuzzytune {

Assessment assess(const PreparedController& controller, const std::vector<Scenario>& scenarios, double band) {
    Assessment a;
    a.band = band;
    a.metrics.reserve(scenarios.size());
    ScenarioSteps steps;
    for (const Scenario& s : scenarios) {
        simulate_scenario(controller, s, steps);
        a.metrics.push_back(measure(steps, band));
    }
    a.summary = summarize(a.metrics);
    return a;
}

}  // namespace fuzzytune
