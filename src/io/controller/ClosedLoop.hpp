#pragma once

#include <cmath>

#include "base/SinCos.hpp"
#include "plant/Model_Pendulum.hpp"
#include "plant/PendulumStep.hpp"

namespace fuzzytune {

// The tuning run's simulation (two seconds, the nominal plant and start) under any
// controller `output(error, rate)`, returning the summed absolute angle error. The steps are
// Model_Pendulum's in its order, so a controller that returns what the row's controller
// returns gives its cost bit for bit. For measuring a controller in another form.
template <typename Output>
double closed_loop_cost(const Output& output) {
    const double h = kStep;
    double theta = 0;
    double omega = 0;
    double u = kStartingForce;
    double e_prev = 0;
    double cost = 0;
    for (int i = 0; i < kSteps; ++i) {
        theta = next_angle(theta, omega);
        if (std::isnan(theta)) {
            return theta + cost;
        }
        const double e = 0 - theta;
        const double de = (e - e_prev) / h;
        const double M = output(e, de);
        double s, c;
        sin_cos(theta, s, c);
        omega = next_velocity(omega, u, s, c);
        u = next_force(u, M);
        e_prev = e;
        cost = std::fabs(e) + cost;
    }
    return cost;
}

}  // namespace fuzzytune
