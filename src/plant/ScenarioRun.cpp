// GCC 12 cannot follow that PreparedController::output reads only the fired sets it has just
// written once the output is inlined in this loop, and warns; the tuner's loops inline the
// same code without the warning.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include "plant/ScenarioRun.hpp"

#include <cmath>

#include "base/SinCos.hpp"
#include "base/SplitMix64.hpp"
#include "plant/PendulumStep.hpp"

namespace fuzzytune {

void simulate_scenario(const PreparedController& controller, const Scenario& scenario, ScenarioSteps& steps) {
    const long n = scenario_steps(scenario.duration);
    const auto size = static_cast<std::size_t>(n);
    for (std::vector<double>* v : {&steps.angle, &steps.rate, &steps.error, &steps.error_rate, &steps.output,
                                   &steps.force}) {
        v->resize(size);
    }
    const PlantConstants plant = scenario.plant();
    const double h = kStep;
    const double noise = scenario.sensor_noise;
    const bool clamp = scenario.force_limit.has_value();
    const double limit = scenario.force_limit.value_or(0);
    SplitMix64 draws(scenario.noise_seed);

    double theta = scenario.start_angle;
    double omega = scenario.start_rate;
    double u = scenario.start_force;
    double e_prev = 0 - scenario.start_angle;
    for (std::size_t k = 0; k < size; ++k) {
        theta = next_angle(theta, omega);
        // Without noise nothing is drawn: the measured angle is the angle itself.
        const double measured = noise != 0 ? theta + noise * draws.symmetric() : theta;
        const double e = 0 - measured;
        const double de = (e - e_prev) / h;
        // The output does not depend on the velocity: taken first, as in the tuner's run.
        const double M = controller.output(e, de);
        double s, c;
        sin_cos(theta, s, c);
        omega = next_velocity(omega, u, s, c, plant);
        u = next_force(u, M, plant);
        if (clamp) {
            // A NaN force stays NaN.
            u = u > limit ? limit : u < -limit ? -limit : u;
        }
        e_prev = e;
        steps.angle[k] = theta;
        steps.rate[k] = omega;
        steps.error[k] = e;
        steps.error_rate[k] = de;
        steps.output[k] = M;
        steps.force[k] = u;
    }
}

}  // namespace fuzzytune
