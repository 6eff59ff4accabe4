#pragma once

#include <string>
#include <vector>

#include "plant/Scenario.hpp"

namespace fuzzytune {

// A JSON document {"scenarios": [{...}, ...]}: each object gives any of a scenario's fields
// by name, and the rest keep their defaults. Throws Failure (exit status 2) naming `name`,
// the scenario (its number from 1, and its index) and the key for an unknown key, a wrong
// type, a number out of range, or an empty list.
std::vector<Scenario> parse_scenarios(const std::string& text, const std::string& name);

// The same for the file at `path`.
std::vector<Scenario> read_scenario_file(const std::string& path);

}  // namespace fuzzytune
