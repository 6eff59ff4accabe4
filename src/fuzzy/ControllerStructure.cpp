/*
 * Resolves a parameter index to its group and printed name, and computes the reference output by
 * preparing a controller from the row anew on every call.
 */
#include "fuzzy/ControllerStructure.hpp"

#include <stdexcept>

#include "fuzzy/PreparedController.hpp"

namespace fuzzytune {

// Takes a parameter index, not a row slot; the two differ from 21 on. A negative index lies in no
// group and throws.
const ParameterGroup& ControllerStructure::group_of(int index) const {
    for (const ParameterGroup& g : groups()) {
        if (index >= g.first && index < g.first + g.count) {
            return g;
        }
    }
    throw std::out_of_range("parameter " + std::to_string(index) + " is no parameter of structure " + name());
}

std::string ControllerStructure::parameter_name(int index) const {
    const ParameterGroup& g = group_of(index);
    if (g.count == 1) {
        return g.name;
    }
    // The number restarts in each group: breakpoint 9 lies in the group starting at 7, giving
    // "rate[2]".
    return std::string(g.name) + "[" + std::to_string(index - g.first) + "]";
}

double ControllerStructure::output(const ParameterSet& row, double error, double rate) const {
    return PreparedController(row, kind()).output(error, rate);
}

double ControllerStructure::output(const ParameterSet& row, double error, double rate, double estimate) const {
    return PreparedController(row, kind()).output(error, rate, estimate);
}

}  // namespace fuzzytune
