#pragma once

#include <array>

#include "fuzzy/ParameterSet.hpp"

namespace fuzzytune {

constexpr double kStep = 0.01;
constexpr double kDuration = 2.0;
constexpr int kSteps = 200;
static_assert(kDuration / kStep == kSteps, "the loop runs while i < duration / step");

// Pole angle after every step of one simulation.
using Trajectory = std::array<double, kSteps>;

// Simulates the cart-pole under the controller of `row` for two seconds and returns the
// summed absolute angle error. Pure: depends on slots 0-20 only. When `trace` is given
// it receives the angle after each step.
double Model_Pendulum(const ParameterSet& row, Trajectory* trace = nullptr);

}  // namespace fuzzytune
