#pragma once

#include <cstdint>
#include <vector>

#include "plant/Scenario.hpp"

namespace fuzzytune {

// The run the tuner scores, alone.
std::vector<Scenario> nominal_scenarios();

// Starting kicks of -200 to 200 in steps of 50, without 0, each for 5 s.
std::vector<Scenario> kick_scenarios();

constexpr long kDefaultRobustCount = 100;
constexpr std::uint64_t kDefaultRobustSeed = 1;

// `count` scenarios of 5 s drawn from SplitMix64(seed), u standing for its next unit():
// per scenario, in this order,
//   start_angle        -0.1 + 0.2 u
//   start_rate         -0.2 + 0.4 u
//   start_force        sign (- when u < 0.5), then magnitude 50 + 100 u
//   total_mass, centripetal_factor, actuator_gain, actuator_damping
//                      each the nominal value times 0.8 + 0.4 u
//   sensor_noise       5e-4 u
//   noise_seed         the next 64-bit output itself
// with gravity at its nominal value and no force limit.
std::vector<Scenario> robust_scenarios(long count, std::uint64_t seed);

constexpr int kCornerCount = 128;

// The extremes of the robust draw ranges, every combination once: start_angle -0.1 or 0.1,
// start_rate -0.2 or 0.2, start_force -150 or 150, then total_mass, centripetal_factor,
// actuator_gain and actuator_damping each the nominal value times 0.8 or 1.2. Corner n
// (1 ... 128) is n - 1 in binary over those seven, in that order, the first the highest
// bit, 0 the first of the two values. Each runs 5 s with the largest noise, 5e-4, seeded
// with n; its name is "corner n" and the seven as signs ("corner 2 ------+").
std::vector<Scenario> corner_scenarios();

}  // namespace fuzzytune
