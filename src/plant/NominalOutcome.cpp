/*
 * Simulates one scenario step by step, measures the whole record, then scans it for the first
 * fall.
 */
#include "plant/NominalOutcome.hpp"

#include <cmath>

#include "fuzzy/PreparedController.hpp"
#include "plant/ScenarioRun.hpp"

namespace fuzzytune {

NominalOutcome nominal_outcome(const ParameterSet& row, const Scenario& scenario, double band, ControllerKind kind) {
    constexpr double kHalfPi = 1.5707963267948966;
    ScenarioSteps steps;
    simulate_scenario(PreparedController(row, kind), scenario, steps);
    NominalOutcome outcome;
    outcome.metrics = measure(steps, band);
    // The negated test also catches NaN, which fails every comparison; without a fall, fell_at
    // stays empty.
    for (long k = 0; k < steps.size(); ++k) {
        // As measure counts a fall.
        if (!(std::fabs(steps.angle[static_cast<std::size_t>(k)]) <= kHalfPi)) {
            // Entry k holds the angle after step k + 1: k = 49 gives 0.5 s.
            outcome.fell_at = static_cast<double>(k + 1) * kStep;
            break;
        }
    }
    return outcome;
}

}  // namespace fuzzytune
