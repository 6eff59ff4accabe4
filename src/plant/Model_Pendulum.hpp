#pragma once

#include <array>

#include "fuzzy/ControllerStructure.hpp"
#include "fuzzy/ParameterSet.hpp"

namespace fuzzytune {

constexpr double kStep = 0.01;      // s
constexpr double kDuration = 2.0;   // s
constexpr int kSteps = 200;

// The cart-pole and its actuator.
constexpr double kGravity = 9.8;              // m/s^2
constexpr double kCentripetalFactor = 0.25;   // on omega^2 sin(theta)
constexpr double kTotalMass = 1.5;            // cart and pole
constexpr double kActuatorGain = 500;         // on the controller output
constexpr double kActuatorDamping = -100;     // on the force: a lag of 1/100 s
constexpr double kStartingForce = -100;
static_assert(kDuration / kStep == kSteps, "the loop runs while i < duration / step");

// Pole angle after every step of one simulation.
using Trajectory = std::array<double, kSteps>;

// Simulates the cart-pole under the controller of `row` for two seconds and returns the
// summed absolute angle error. Pure: depends on slots 0-20 only. When `trace` is given
// it receives the angle after each step. The row is a controller of structure kind `kind`.
double Model_Pendulum(const ParameterSet& row, Trajectory* trace = nullptr,
                      ControllerKind kind = ControllerKind::breakpoints);

}  // namespace fuzzytune
