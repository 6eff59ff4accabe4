#pragma once

#include <string>
#include <vector>

#include "plant/Scenario.hpp"

namespace fuzzytune {

// A scenario's number fields as a scenario file names them, in the file's order; name,
// noise_seed and force_limit are read on their own.
struct ScenarioNumberField {
    const char* key;
    double Scenario::*field;
};
inline constexpr ScenarioNumberField kScenarioNumberFields[] = {
    {"start_angle", &Scenario::start_angle},
    {"start_rate", &Scenario::start_rate},
    {"start_force", &Scenario::start_force},
    {"duration", &Scenario::duration},
    {"total_mass", &Scenario::total_mass},
    {"centripetal_factor", &Scenario::centripetal_factor},
    {"gravity", &Scenario::gravity},
    {"actuator_gain", &Scenario::actuator_gain},
    {"actuator_damping", &Scenario::actuator_damping},
    {"sensor_noise", &Scenario::sensor_noise},
};

// A JSON document {"scenarios": [{...}, ...]}: each object gives any of a scenario's fields
// by name, and the rest keep their defaults. Throws Failure (exit status 2) naming `name`,
// the scenario (its number from 1, and its index) and the key for an unknown key, a wrong
// type, a number out of range, or an empty list.
std::vector<Scenario> parse_scenarios(const std::string& text, const std::string& name);

// The same for the file at `path`.
std::vector<Scenario> read_scenario_file(const std::string& path);

}  // namespace fuzzytune
