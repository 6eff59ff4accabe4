#pragma once

#include <algorithm>
#include <cmath>

#include "base/SinCos.hpp"
#include "plant/Model_Pendulum.hpp"
#include "plant/PendulumStep.hpp"

namespace fuzzytune {

// The tuning run's simulation (two seconds, the nominal plant and start) under any
// controller `output(error, rate)`, returning the summed absolute angle error and, when
// `trace` is given, the angle after every step. Model_Pendulum is this with the row's
// prepared controller; another form of a controller (an exported file read back) is measured
// by the same steps in the same order.
template <typename Output>
double closed_loop_cost(const Output& output, Trajectory* trace = nullptr) {
    const double h = kStep;
    double theta = 0;
    double omega = 0;
    double u = kStartingForce;
    double e_prev = 0;
    double cost = 0;
    for (int i = 0; i < kSteps; ++i) {
        theta = next_angle(theta, omega);
        if (std::isnan(theta)) {
            // A NaN angle stays NaN through every later update, and so does the cost: the
            // remaining steps cannot change what the run prints or how it ranks.
            if (trace != nullptr) {
                std::fill(trace->begin() + i, trace->end(), theta);
            }
            return theta + cost;
        }
        const double e = 0 - theta;
        const double de = (e - e_prev) / h;

        // The controller sees the new error and rate. It is evaluated before the velocity
        // because it does not depend on it; that way less is live across the sin/cos call.
        const double M = output(e, de);

        // Velocity with the new angle and the old force.
        double s, c;
        sin_cos(theta, s, c);
        omega = next_velocity(omega, u, s, c);

        // Force: first-order lag behind 5 * M; acts from the next step on.
        u = next_force(u, M);

        e_prev = e;
        cost = std::fabs(e) + cost;
        if (trace != nullptr) {
            (*trace)[i] = theta;
        }
    }
    return cost;
}

}  // namespace fuzzytune
