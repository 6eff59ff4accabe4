#pragma once

#include "plant/Model_Pendulum.hpp"

namespace fuzzytune {

// The updates of one simulation step, shared by the single-row and the lane simulation so
// that both perform the same operations in the same order.

// The three-stage scheme y += (4 k2 + k1 + k3) / 6 with k1 = h f(y), k2 = h f(k1 / 2 + y),
// k3 = h f(k2 + k2 + y - k1), in exactly that order of operations.
template <typename Slope>
inline double three_stage(double y, Slope h_f) {
    const double k1 = h_f(y);
    const double k2 = h_f(k1 / 2 + y);
    const double k3 = h_f(k2 + k2 + y - k1);
    return (4 * k2 + k1 + k3) / 6 + y;
}

// Angle after one step: it moves with the old velocity, so all three stages are h * omega.
inline double next_angle(double theta, double omega) {
    const double k = kStep * omega;
    return (4 * k + k + k) / 6 + theta;
}

// The constants of the cart-pole and its actuator that a scenario may change.
struct PlantConstants {
    double gravity = kGravity;
    double centripetal_factor = kCentripetalFactor;
    double total_mass = kTotalMass;
    double actuator_gain = kActuatorGain;
    double actuator_damping = kActuatorDamping;
};
constexpr PlantConstants kNominalPlant{};

// Velocity after one step, with the new angle's sine s and cosine c and the old force u.
// Terms that do not change within a step are computed once; they are the values the full
// expressions would produce.
inline double next_velocity(double omega, double u, double s, double c, const PlantConstants& p) {
    const double h = kStep;
    const double minus_u = -u;
    const double gravity = s * p.gravity;
    const double inertia = (4 - c * c) / 6;
    return three_stage(omega, [&](double w) {
        return ((minus_u - s * (w * w * p.centripetal_factor)) * c / p.total_mass + gravity) * h / inertia;
    });
}

// Force after one step: a first-order lag behind the controller output M.
inline double next_force(double u, double M, const PlantConstants& p) {
    const double h = kStep;
    const double drive = p.actuator_gain * M;
    return three_stage(u, [&](double v) { return (drive + v * p.actuator_damping) * h; });
}

// The same with the nominal constants, which the compiler folds in.
inline double next_velocity(double omega, double u, double s, double c) {
    return next_velocity(omega, u, s, c, kNominalPlant);
}
inline double next_force(double u, double M) { return next_force(u, M, kNominalPlant); }

}  // namespace fuzzytune
