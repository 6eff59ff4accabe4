#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "fuzzy/Inference.hpp"
#include "plant/Model_Pendulum.hpp"
#include "plant/Scenario.hpp"
#include "SinCosReference.hpp"

namespace fuzzytune::testing {

// MPFR's correctly rounded sine and cosine, one reference per thread.
inline double reference_sin(double x) {
    static thread_local ReferenceSinCos reference;
    return reference.sin(x);
}
inline double reference_cos(double x) {
    static thread_local ReferenceSinCos reference;
    return reference.cos(x);
}

// The own-output estimate moved on by the output M: the nominal actuator lag (gain 500,
// damping -100) written out as the reference plant writes the force.
inline double next_estimate_written_out(double estimate, double M) {
    const auto hf_u = [&](double v) { return (500 * M + v * (-100)) * 0.01; };
    const double k1 = hf_u(estimate);
    const double k2 = hf_u(k1 / 2 + estimate);
    const double k3 = hf_u(k2 + k2 + estimate - k1);
    return (4 * k2 + k1 + k3) / 6 + estimate;
}

// The pendulum run written out formula by formula under `controller(e, de)`.
template <typename Controller>
double reference_pendulum_with(const Controller& controller, Trajectory& angles) {
    const double h = 0.01;
    double theta = 0;
    double omega = 0;
    double u = -100;
    double e_prev = 0;
    double cost = 0;
    for (int i = 0; i < 2.0 / h; ++i) {
        double k1 = h * omega;
        double k2 = h * omega;
        double k3 = h * omega;
        theta = (4 * k2 + k1 + k3) / 6 + theta;
        const double e = 0 - theta;
        const double de = (e - e_prev) / h;
        const double sin_theta = reference_sin(theta);
        const double cos_theta = reference_cos(theta);
        const auto hf_omega = [&](double w) {
            return ((-u - sin_theta * (w * w * 0.25)) * cos_theta / 1.5 + sin_theta * 9.8) * h /
                   ((4 - cos_theta * cos_theta) / 6);
        };
        k1 = hf_omega(omega);
        k2 = hf_omega(k1 / 2 + omega);
        k3 = hf_omega(k2 + k2 + omega - k1);
        omega = (4 * k2 + k1 + k3) / 6 + omega;
        const double M = controller(e, de);
        const auto hf_u = [&](double v) { return (500 * M + v * (-100)) * h; };
        k1 = hf_u(u);
        k2 = hf_u(k1 / 2 + u);
        k3 = hf_u(k2 + k2 + u - k1);
        u = (4 * k2 + k1 + k3) / 6 + u;
        e_prev = e;
        cost = std::fabs(e) + cost;
        angles[i] = theta;
    }
    return cost;
}

// The run under the plain controller functions: what the optimised simulation must
// reproduce bit for bit.
inline double reference_pendulum(const ParameterSet& row, Trajectory& angles) {
    return reference_pendulum_with([&](double e, double de) { return Defuzzification(e, de, row); }, angles);
}

}  // namespace fuzzytune::testing

namespace fuzzytune::testing {

// A scenario's run written out formula by formula: the step above with the scenario's
// constants and start, splitmix64 noise on the measured angle and the force clamp.
// Records the angle and the force after every step.
template <typename Controller>
void reference_scenario_with(const Controller& controller, const Scenario& s, std::vector<double>& angles,
                             std::vector<double>& forces) {
    const double h = 0.01;
    const long long n = std::llround(s.duration / h);
    angles.assign(static_cast<std::size_t>(n), 0);
    forces.assign(static_cast<std::size_t>(n), 0);
    std::uint64_t state = s.noise_seed;
    double theta = s.start_angle;
    double omega = s.start_rate;
    double u = s.start_force;
    double e_prev = 0 - s.start_angle;
    for (long long i = 0; i < n; ++i) {
        double k1 = h * omega;
        double k2 = h * omega;
        double k3 = h * omega;
        theta = (4 * k2 + k1 + k3) / 6 + theta;
        double y = theta;
        if (s.sensor_noise != 0) {
            state += 0x9E3779B97F4A7C15u;
            std::uint64_t z = state;
            z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
            z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
            z ^= z >> 31;
            const double r = static_cast<double>(z >> 11) * 0x1p-53 * 2 - 1;
            y = theta + s.sensor_noise * r;
        }
        const double e = 0 - y;
        const double de = (e - e_prev) / h;
        const double sin_theta = reference_sin(theta);
        const double cos_theta = reference_cos(theta);
        const auto hf_omega = [&](double w) {
            return ((-u - sin_theta * (w * w * s.centripetal_factor)) * cos_theta / s.total_mass +
                    sin_theta * s.gravity) *
                   h / ((4 - cos_theta * cos_theta) / 6);
        };
        k1 = hf_omega(omega);
        k2 = hf_omega(k1 / 2 + omega);
        k3 = hf_omega(k2 + k2 + omega - k1);
        omega = (4 * k2 + k1 + k3) / 6 + omega;
        const double M = controller(e, de);
        const auto hf_u = [&](double v) { return (s.actuator_gain * M + v * s.actuator_damping) * h; };
        k1 = hf_u(u);
        k2 = hf_u(k1 / 2 + u);
        k3 = hf_u(k2 + k2 + u - k1);
        u = (4 * k2 + k1 + k3) / 6 + u;
        if (s.force_limit) {
            u = std::min(std::max(u, -*s.force_limit), *s.force_limit);
        }
        e_prev = e;
        angles[static_cast<std::size_t>(i)] = theta;
        forces[static_cast<std::size_t>(i)] = u;
    }
}

}  // namespace fuzzytune::testing
