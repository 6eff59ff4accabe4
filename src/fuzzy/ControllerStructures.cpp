#include "fuzzy/ControllerStructures.hpp"

#include "fuzzy/BreakpointStructure.hpp"
#include "fuzzy/PdStructure.hpp"

namespace fuzzytune {

const std::vector<const ControllerStructure*>& controller_structures() {
    static const BreakpointStructure breakpoints;
    static const PdStructure pd(false);
    static const PdStructure pd_own(true);
    static const std::vector<const ControllerStructure*> table{&breakpoints, &pd, &pd_own};
    return table;
}

const ControllerStructure* find_structure(const std::string& name) {
    for (const ControllerStructure* structure : controller_structures()) {
        if (name == structure->name()) {
            return structure;
        }
    }
    return nullptr;
}

const ControllerStructure& default_structure() { return *controller_structures().front(); }

std::string structure_names() {
    std::string names;
    for (const ControllerStructure* structure : controller_structures()) {
        names += (names.empty() ? "" : ", ") + std::string(structure->name());
    }
    return names;
}

}  // namespace fuzzytune
