#pragma once

#include <string>
#include <vector>

#include "plant/Scenario.hpp"

namespace fuzzytune {

// The scenarios a --scenarios value names: "nominal", "kicks", "corners", "robust[:N[:SEED]]", or else
// the path of a scenario file (a file called like a set is given as ./kicks). Throws Failure
// (exit status 2) for a malformed count or seed and for a file that cannot be read or used.
std::vector<Scenario> scenario_set(const std::string& value);

// Whether `value` names a set of the program's own rather than a file.
bool names_builtin_set(const std::string& value);

}  // namespace fuzzytune
