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
#include "plant/ScalarValue.hpp"

namespace fuzzytune {

void simulate_scenario(const PreparedController& controller, const Scenario& scenario, ScenarioSteps& steps) {
    const long n = scenario_steps(scenario.duration);
    const auto size = static_cast<std::size_t>(n);
    for (std::vector<double>* v : {&steps.angle, &steps.rate, &steps.error, &steps.error_rate, &steps.output,
                                   &steps.force}) {
        v->resize(size);
    }
    const PlantConstants plant = scenario.plant();
    const double noise = scenario.sensor_noise;
    const bool clamp = scenario.force_limit.has_value();
    const Scalar limit(scenario.force_limit.value_or(0));
    SplitMix64 draws(scenario.noise_seed);

    Scalar theta(scenario.start_angle);
    Scalar omega(scenario.start_rate);
    Scalar u(scenario.start_force);
    Scalar e_prev = error_of(theta);
    const bool estimates = controller.uses_estimate();
    Scalar estimate(0.0);  // the own outputs through the nominal actuator lag, from rest
    for (std::size_t k = 0; k < size; ++k) {
        theta = next_angle(theta, omega);
        // Without noise nothing is drawn: the measured angle is the angle itself.
        const Scalar measured = noise != 0 ? theta + Scalar(noise) * Scalar(draws.symmetric()) : theta;
        const Scalar e = error_of(measured);
        const Scalar de = error_rate(e, e_prev);
        // The output does not depend on the velocity: taken first, as in the tuner's run.
        const Scalar M(estimates ? controller.output(e.v, de.v, estimate.v) : controller.output(e.v, de.v));
        if (estimates) {
            estimate = next_force(estimate, M);
        }
        double s, c;
        sin_cos(theta.v, s, c);
        omega = next_velocity(omega, u, Scalar(s), Scalar(c), plant);
        u = next_force(u, M, plant);
        if (clamp) {
            u = clamp_force(u, limit);
        }
        e_prev = e;
        steps.angle[k] = theta.v;
        steps.rate[k] = omega.v;
        steps.error[k] = e.v;
        steps.error_rate[k] = de.v;
        steps.output[k] = M.v;
        steps.force[k] = u.v;
    }
}

}  // namespace fuzzytune
