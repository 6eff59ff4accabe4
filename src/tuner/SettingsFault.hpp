#pragma once

#include <string>

#include "tuner/Settings.hpp"

namespace fuzzytune {

// How a message calls each setting: by default its own name, as the dialogue and files do.
struct SettingNames {
    std::string pop_size = "pop_size";
    std::string mutation = "mutation";
    std::string new_pop = "new_pop";
};

// What makes `settings` a run that cannot be honoured, or an empty string when they can be:
// the one rule for settings typed, given as options, or read from a file.
std::string settings_fault(const Settings& settings, const SettingNames& names = {});

}  // namespace fuzzytune
