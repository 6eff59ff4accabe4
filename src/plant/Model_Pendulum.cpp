#include "plant/Model_Pendulum.hpp"

#include <algorithm>
#include <cmath>

#include "fuzzy/PreparedController.hpp"

namespace fuzzytune {

namespace {
// Each update below is the three-stage scheme y += (4 k2 + k1 + k3) / 6 with
// k1 = h f(y), k2 = h f(k1 / 2 + y), k3 = h f(k2 + k2 + y - k1), in exactly that order of
// operations. Terms that do not change within a step are computed once per step; they are
// the same values the full expressions would produce.
template <typename Slope>
double three_stage(double y, Slope h_f) {
    const double k1 = h_f(y);
    const double k2 = h_f(k1 / 2 + y);
    const double k3 = h_f(k2 + k2 + y - k1);
    return (4 * k2 + k1 + k3) / 6 + y;
}
}  // namespace

double Model_Pendulum(const ParameterSet& row, Trajectory* trace) {
    const PreparedController controller(row);
    const double h = kStep;
    double theta = 0;
    double omega = 0;
    double u = kStartingForce;
    double e_prev = 0;
    double cost = 0;
    for (int i = 0; i < kSteps; ++i) {
        // The angle moves with the old velocity: all three stages are h * omega.
        const double k = h * omega;
        theta = (4 * k + k + k) / 6 + theta;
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
        const double M = controller.output(e, de);

        // Velocity with the new angle and the old force.
        const double s = std::sin(theta);
        const double c = std::cos(theta);
        const double minus_u = -u;
        const double gravity = s * kGravity;
        const double inertia = (4 - c * c) / 6;
        omega = three_stage(omega, [&](double w) {
            return ((minus_u - s * (w * w * kCentripetalFactor)) * c / kTotalMass + gravity) * h / inertia;
        });

        // Force: first-order lag behind 5 * M; acts from the next step on.
        const double drive = kActuatorGain * M;
        u = three_stage(u, [&](double v) { return (drive + v * kActuatorDamping) * h; });

        e_prev = e;
        cost = std::fabs(e) + cost;
        if (trace != nullptr) {
            (*trace)[i] = theta;
        }
    }
    return cost;
}

}  // namespace fuzzytune
