/*
 * Hands out the 21 breakpoints' groups as one vector, built from the constant table on the first
 * call, and leaves ordering to reorder_groups.
 */
#include "fuzzy/BreakpointStructure.hpp"

#include "fuzzy/Reorder.hpp"

namespace fuzzytune {

const std::vector<ParameterGroup>& BreakpointStructure::groups() const {
    static const std::vector<ParameterGroup> groups(std::begin(kBreakpointGroups), std::end(kBreakpointGroups));
    return groups;
}

void BreakpointStructure::put_in_order(ParameterSet& row) const { reorder_groups(row); }

}  // namespace fuzzytune
