#include "fuzzy/ControllerStructure.hpp"

#include <stdexcept>

namespace fuzzytune {

const ParameterGroup& ControllerStructure::group_of(int slot) const {
    for (const ParameterGroup& g : groups()) {
        if (slot >= g.first && slot < g.first + g.count) {
            return g;
        }
    }
    throw std::out_of_range("slot " + std::to_string(slot) + " is no parameter of structure " + name());
}

std::string ControllerStructure::parameter_name(int slot) const {
    const ParameterGroup& g = group_of(slot);
    if (g.count == 1) {
        return g.name;
    }
    return std::string(g.name) + "[" + std::to_string(slot - g.first) + "]";
}

}  // namespace fuzzytune
