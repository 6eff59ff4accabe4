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

// The place in the table of the structure of this kind (the kinds are distinct), and the
// structure at a place: how a kind crosses to another process. An unknown one is
// std::out_of_range.
int structure_index(const ControllerKind& kind);
const ControllerStructure& structure_at(int index);

// Their names in table order, "breakpoints, pd, ...", as messages list them.
std::string structure_names();

}  // namespace fuzzytune
