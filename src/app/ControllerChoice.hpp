#pragma once

#include <string>

#include "fuzzy/ControllerStructure.hpp"

namespace fuzzytune {

// The structure --controller NAME[:key=value,...] names. Throws Failure (exit status 2)
// naming the text for an unknown structure or a key the structure does not take.
const ControllerStructure& parse_controller_choice(const std::string& text);

// --help-controller's text: every structure with its formula, its parameters and their draw
// ranges, whether the built-in GA's operators apply, and the keys it takes.
std::string controller_help();

}  // namespace fuzzytune
