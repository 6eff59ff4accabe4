#pragma once

#include "tuner/Settings.hpp"

namespace fuzzytune {

// Throws Failure (exit status 2) for settings the run cannot honour.
void validate_settings(const Settings& settings);

}  // namespace fuzzytune
