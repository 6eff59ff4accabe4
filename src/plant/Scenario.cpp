/*
 * Turns a scenario's duration into a step count and checks that the scenario can run. The checks
 * go from finiteness to duration to signs, and the first problem found is the one returned.
 */
#include "plant/Scenario.hpp"

#include <cmath>

namespace fuzzytune {

// Halves round away from zero, so 0.005 s at 0.01 s a step is 0.5 and gives 1 step.
long scenario_steps(double duration) { return std::lround(duration / kStep); }

std::optional<ScenarioProblem> scenario_problem(const Scenario& s) {
    // An absent force limit enters as 1, which passes the finiteness test.
    const std::pair<const char*, double> numbers[] = {
        {"start_angle", s.start_angle},       {"start_rate", s.start_rate},
        {"start_force", s.start_force},       {"duration", s.duration},
        {"total_mass", s.total_mass},         {"centripetal_factor", s.centripetal_factor},
        {"gravity", s.gravity},               {"actuator_gain", s.actuator_gain},
        {"actuator_damping", s.actuator_damping}, {"sensor_noise", s.sensor_noise},
        {"force_limit", s.force_limit.value_or(1)},
    };
    for (const auto& [field, value] : numbers) {
        // Comes first, so the range checks below meet neither NaN nor infinity.
        if (!std::isfinite(value)) {
            return ScenarioProblem{field, "must be a finite number"};
        }
    }
    // Checked before rounding: a huge duration would overflow the step count.
    if (!(s.duration > 0 && s.duration < 2 * kMaxScenarioSteps * kStep) ||
        scenario_steps(s.duration) < kMinScenarioSteps || scenario_steps(s.duration) > kMaxScenarioSteps) {
        return ScenarioProblem{"duration", "must give 1 to 1000000 steps of 0.01 s (0.005 to 10000 s)"};
    }
    if (s.sensor_noise < 0) {
        return ScenarioProblem{"sensor_noise", "must be at least 0"};
    }
    if (s.force_limit && !(*s.force_limit > 0)) {
        return ScenarioProblem{"force_limit", "must be greater than 0"};
    }
    return std::nullopt;
}

}  // namespace fuzzytune
