#pragma once

#include <string>

#include "tuner/Settings.hpp"

namespace fuzzytune {

// What makes `settings` a run that cannot be honoured, or an empty string when they can be:
// the one rule for settings typed, given as options, or read from a file.
std::string settings_fault(const Settings& settings);

}  // namespace fuzzytune
