#pragma once

#include <cmath>

#include "fuzzy/Inference.hpp"
#include "plant/Model_Pendulum.hpp"

namespace fuzzytune::testing {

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
        const auto hf_omega = [&](double w) {
            return ((-u - std::sin(theta) * (w * w * 0.25)) * std::cos(theta) / 1.5 +
                    std::sin(theta) * 9.8) *
                   h / ((4 - std::cos(theta) * std::cos(theta)) / 6);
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
