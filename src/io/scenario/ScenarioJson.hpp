#pragma once

// A scenario as a JSON object, for the sources of this folder and the verdict's text only
// (the JSON library stays private to the io layer).

#include <nlohmann/json.hpp>

#include "plant/Scenario.hpp"

namespace fuzzytune {

// Every field by its name in a scenario file, in the order of Scenario; the force limit null
// when there is none. Every number reads back as the same double.
nlohmann::ordered_json scenario_json(const Scenario& s);

}  // namespace fuzzytune
