/*
 * Builds the scenario lists a controller is run against: the default run, fixed kicks, seeded
 * random draws and the corners of the draw ranges. The functions share no state, and their results
 * depend on nothing but their arguments and the constants here. Fields a function does not set
 * keep the defaults of Scenario. The corner ends repeat the limits of the random draws, so a
 * change to a range has to be made in both places.
 */
#include "plant/ScenarioSets.hpp"

#include <string>

#include "base/SplitMix64.hpp"

namespace fuzzytune {

namespace {
constexpr double kLongRun = 5;  // s

// The ends of robust_scenarios' draw ranges, written out (its low + width may miss the end by
// a bit).
constexpr double kAngleEnd = 0.1;
constexpr double kRateEnd = 0.2;
constexpr double kKickEnd = 150;
// Indexed by the corner's bit: 0 takes the low factor, 1 the high one.
constexpr double kFactorEnds[2] = {0.8, 1.2};
constexpr double kNoiseEnd = 5e-4;
}  // namespace

std::vector<Scenario> nominal_scenarios() { return {Scenario{}}; }

std::vector<Scenario> kick_scenarios() {
    std::vector<Scenario> set;
    // Nine steps less the skipped zero leave eight scenarios.
    for (int kick = -200; kick <= 200; kick += 50) {
        if (kick == 0) {
            continue;
        }
        Scenario s;
        s.name = "kick " + std::to_string(kick);
        s.start_force = kick;
        s.duration = kLongRun;
        set.push_back(s);
    }
    return set;
}

// The count must not be negative, as it is cast to an unsigned size. Each scenario makes ten calls
// on the one generator, so a longer set with the same seed starts with the scenarios of a shorter
// one.
std::vector<Scenario> robust_scenarios(long count, std::uint64_t seed) {
    SplitMix64 draws(seed);
    const auto between = [&](double lo, double width) { return lo + width * draws.unit(); };
    // Takes one draw per call: a unit of 0.25 gives 0.8 + 0.4 * 0.25 = 0.9 times the value.
    const auto around = [&](double value) { return value * between(0.8, 0.4); };
    std::vector<Scenario> set;
    set.reserve(static_cast<std::size_t>(count));
    for (long i = 0; i < count; ++i) {
        Scenario s;
        s.name = "robust " + std::to_string(i + 1);
        s.duration = kLongRun;
        // One statement a draw: the order is the documented one.
        s.start_angle = between(-0.1, 0.2);
        s.start_rate = between(-0.2, 0.4);
        // The sign has a draw of its own, ahead of the magnitude; merging or swapping the two
        // would change the scenarios of every seed.
        const double sign = draws.unit() < 0.5 ? -1 : 1;
        s.start_force = sign * between(50, 100);
        s.total_mass = around(kTotalMass);
        s.centripetal_factor = around(kCentripetalFactor);
        s.actuator_gain = around(kActuatorGain);
        s.actuator_damping = around(kActuatorDamping);
        s.sensor_noise = between(0, 5e-4);
        s.noise_seed = draws.next();
        set.push_back(s);
    }
    return set;
}

std::vector<Scenario> corner_scenarios() {
    std::vector<Scenario> set;
    set.reserve(kCornerCount);
    // The counter's seven bits are the choices, read from the highest down. For corner = 4, binary
    // 0000100, just k = 4 is high: centripetal_factor is multiplied by 1.2 and the other six
    // values sit at their low ends.
    for (int corner = 0; corner < kCornerCount; ++corner) {
        // Whether the k-th of the seven is at its high end.
        const auto high = [corner](int k) { return (corner >> (6 - k) & 1) != 0; };
        const auto end = [&](int k, double at) { return high(k) ? at : -at; };
        const auto factor = [&](int k) { return kFactorEnds[high(k) ? 1 : 0]; };
        Scenario s;
        s.name = "corner " + std::to_string(corner + 1) + " ";
        for (int k = 0; k < 7; ++k) {
            s.name += high(k) ? '+' : '-';
        }
        s.duration = kLongRun;
        s.start_angle = end(0, kAngleEnd);
        s.start_rate = end(1, kRateEnd);
        s.start_force = end(2, kKickEnd);
        s.total_mass = kTotalMass * factor(3);
        s.centripetal_factor = kCentripetalFactor * factor(4);
        s.actuator_gain = kActuatorGain * factor(5);
        s.actuator_damping = kActuatorDamping * factor(6);
        s.sensor_noise = kNoiseEnd;
        s.noise_seed = static_cast<std::uint64_t>(corner + 1);
        set.push_back(s);
    }
    return set;
}

}  // namespace fuzzytune
