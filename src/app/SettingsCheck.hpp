#pragma once

#include "app/GivenAnswers.hpp"
#include "tuner/Settings.hpp"

namespace fuzzytune {

// Throws Failure (exit status 2) for settings the run cannot honour, naming each setting
// `given` holds by its option.
void validate_settings(const Settings& settings, const GivenAnswers& given = {});

}  // namespace fuzzytune
