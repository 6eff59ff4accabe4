#pragma once

#include <algorithm>
#include <cmath>

#include "base/SinCos.hpp"
#include "plant/Model_Pendulum.hpp"
#include "plant/PendulumStep.hpp"
#include "plant/ScalarValue.hpp"

namespace fuzzytune {

// The tuning run's simulation (two seconds, the nominal plant and start) under any
// controller `output(error, rate)`, returning the summed absolute angle error and, when
// `trace` is given, the angle after every step. Model_Pendulum is this with the row's
// prepared controller; another form of a controller (an exported file read back) is measured
// by the same steps in the same order.
template <typename Output>
double closed_loop_cost(const Output& output, Trajectory* trace = nullptr) {
    Scalar theta(0.0);
    Scalar omega(0.0);
    Scalar u(kStartingForce);
    Scalar e_prev(0.0);
    Scalar cost(0.0);
    for (int i = 0; i < kSteps; ++i) {
        theta = next_angle(theta, omega);
        if (std::isnan(theta.v)) {
            // A NaN angle stays NaN through every later update, and so does the cost: the
            // remaining steps cannot change what the run prints or how it ranks.
            if (trace != nullptr) {
                std::fill(trace->begin() + i, trace->end(), theta.v);
            }
            return theta.v + cost.v;
        }
        const Scalar e = error_of(theta);
        const Scalar de = error_rate(e, e_prev);

        // The controller sees the new error and rate. It is evaluated before the velocity
        // because it does not depend on it; that way less is live across the sin/cos call.
        const Scalar M(output(e.v, de.v));

        // Velocity with the new angle and the old force.
        double s, c;
        sin_cos(theta.v, s, c);
        omega = next_velocity(omega, u, Scalar(s), Scalar(c));

        // Force: first-order lag behind 5 * M; acts from the next step on.
        u = next_force(u, M);

        e_prev = e;
        cost = add_magnitude(cost, e);
        if (trace != nullptr) {
            (*trace)[i] = theta.v;
        }
    }
    return cost.v;
}

}  // namespace fuzzytune
