#pragma once

#include "plant/Model_Pendulum.hpp"

namespace fuzzytune {

// The updates of one simulation step, written once for every value type V of ScalarValue.hpp's
// vocabulary: Scalar, one double (the single-row simulation, the scenario run, the one-lane
// kernel), or a register of lanes (the vector kernels). Each lane performs the operations below
// on the same operands in the same order, so every form gives the same bits. Templates and
// plain data only: each kernel variant's translation unit instantiates them for its own value
// type, and none shares an instantiation with another.

// The three-stage scheme y += (4 k2 + k1 + k3) / 6 with k1 = h f(y), k2 = h f(k1 / 2 + y),
// k3 = h f(k2 + k2 + y - k1), in exactly that order of operations.
template <typename V, typename Slope>
V three_stage(V y, Slope h_f) {
    const V k1 = h_f(y);
    const V k2 = h_f(k1 / V(2) + y);
    const V k3 = h_f(k2 + k2 + y - k1);
    return (V(4) * k2 + k1 + k3) / V(6) + y;
}

// Angle after one step: it moves with the old velocity, so all three stages are h * omega.
template <typename V>
V next_angle(V theta, V omega) {
    const V k = V(kStep) * omega;
    return (V(4) * k + k + k) / V(6) + theta;
}

// The error of a measured angle (the set point is 0), and its rate from the previous error.
template <typename V>
V error_of(V measured) {
    return V(0.0) - measured;
}
template <typename V>
V error_rate(V e, V e_prev) {
    return (e - e_prev) / V(kStep);
}

// A running sum of magnitudes after the next term x: the cost after a step with error (or
// angle) x, the pair kernel's sum of forces.
template <typename V>
V add_magnitude(V sum, V x) {
    return abs(x) + sum;
}

// The force held within +-limit: u > limit ? limit : u < -limit ? -limit : u. A NaN force
// stays NaN; an infinite limit changes nothing.
template <typename V>
V clamp_force(V u, V limit) {
    const V minus_limit = -limit;
    return select(u > limit, limit, select(u < minus_limit, minus_limit, u));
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

// The same constants, one value a lane: each lane's own plant in the pair kernel.
template <typename V>
struct LanePlant {
    V gravity;
    V centripetal_factor;
    V total_mass;
    V actuator_gain;
    V actuator_damping;
};

// Velocity after one step, with the new angle's sine s and cosine c and the old force u, on
// plant p (PlantConstants, or LanePlant<V>). Terms that do not change within a step are
// computed once; they are the values the full expressions would produce.
template <typename V, typename Plant>
V next_velocity(V omega, V u, V s, V c, const Plant& p) {
    const V h(kStep);
    const V minus_u = -u;
    const V gravity = s * V(p.gravity);
    const V inertia = (V(4) - c * c) / V(6);
    const V centripetal(p.centripetal_factor);
    const V mass(p.total_mass);
    return three_stage(omega, [&](V w) {
        return ((minus_u - s * (w * w * centripetal)) * c / mass + gravity) * h / inertia;
    });
}

// Force after one step: a first-order lag behind the controller output M.
template <typename V, typename Plant>
V next_force(V u, V M, const Plant& p) {
    const V h(kStep);
    const V drive = V(p.actuator_gain) * M;
    const V damping(p.actuator_damping);
    return three_stage(u, [&](V v) { return (drive + v * damping) * h; });
}

// The same with the nominal constants, which the compiler folds in.
template <typename V>
V next_velocity(V omega, V u, V s, V c) {
    return next_velocity(omega, u, s, c, kNominalPlant);
}
template <typename V>
V next_force(V u, V M) {
    return next_force(u, M, kNominalPlant);
}

}  // namespace fuzzytune
