#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "plant/PendulumStep.hpp"

namespace fuzzytune {

// One closed-loop run of the plant: where it starts, how long it runs and the plant it runs
// on. Every field defaults to the run that scores the tuner's rows.
struct Scenario {
    std::string name = "nominal";
    double start_angle = 0;                                 // rad
    double start_rate = 0;                                  // rad/s
    double start_force = kStartingForce;                    // N, the kick at the start
    double duration = kDuration;                            // s
    double total_mass = kTotalMass;                         // kg, cart and pole
    double centripetal_factor = kCentripetalFactor;         // kg m, on omega^2 sin(theta)
    double gravity = kGravity;                              // m/s^2
    double actuator_gain = kActuatorGain;                   // N/s per unit of controller output
    double actuator_damping = kActuatorDamping;             // 1/s, on the force
    double sensor_noise = 0;                                // rad, amplitude of uniform noise
    std::uint64_t noise_seed = 1;
    std::optional<double> force_limit;                      // N; none: the force is not clamped

    PlantConstants plant() const {
        return {gravity, centripetal_factor, total_mass, actuator_gain, actuator_damping};
    }
};

// The bounds on a scenario's number of steps.
constexpr long kMinScenarioSteps = 1;
constexpr long kMaxScenarioSteps = 1000000;

// The number of steps of `duration` seconds, rounded to the nearest; may lie outside the
// bounds above (or be meaningless for a duration that is not finite): callers check.
long scenario_steps(double duration);

// Why the scenario cannot run, naming the field; empty when it can. Every number must be
// finite, the steps within the bounds, the noise amplitude at least 0, a force limit above 0.
struct ScenarioProblem {
    std::string field;
    std::string reason;
};
std::optional<ScenarioProblem> scenario_problem(const Scenario& scenario);

}  // namespace fuzzytune
