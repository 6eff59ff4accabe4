#pragma once

#include <string>
#include <vector>

#include "fuzzy/ControllerStructure.hpp"

namespace fuzzytune {

// Every controller structure, the default (the breakpoints) first: one row a structure.
const std::vector<const ControllerStructure*>& controller_structures();

// The structure of this name, or nullptr.
const ControllerStructure* find_structure(const std::string& name);

// The structure of every controller file and checkpoint that names none.
const ControllerStructure& default_structure();

// Their names in table order, "breakpoints, pd, ...", as messages list them.
std::string structure_names();

}  // namespace fuzzytune
