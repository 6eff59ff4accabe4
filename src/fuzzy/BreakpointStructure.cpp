#include "fuzzy/BreakpointStructure.hpp"

#include "fuzzy/Inference.hpp"
#include "fuzzy/Reorder.hpp"

namespace fuzzytune {

const std::vector<ParameterGroup>& BreakpointStructure::groups() const {
    static const std::vector<ParameterGroup> groups(std::begin(kBreakpointGroups), std::end(kBreakpointGroups));
    return groups;
}

void BreakpointStructure::put_in_order(ParameterSet& row) const { reorder_groups(row); }

double BreakpointStructure::output(const ParameterSet& row, double error, double rate) const {
    return Defuzzification(error, rate, row);
}

}  // namespace fuzzytune
