#include "fuzzy/structures/scaled/ScaledStructure.hpp"

#include "fuzzy/BreakpointStructure.hpp"
#include "fuzzy/Reorder.hpp"

namespace fuzzytune {

const std::vector<ParameterGroup>& ScaledStructure::groups() const {
    // Gains of 1 are the breakpoints' controller itself; the draws stay on the side that keeps
    // the feedback's sign.
    static const std::vector<ParameterGroup> groups{
        kBreakpointGroups[0], kBreakpointGroups[1], kBreakpointGroups[2],
        {"gains", kScaledGainIndex, kScaledGainCount, false, 0.1, 4},
    };
    return groups;
}

void ScaledStructure::put_in_order(ParameterSet& row) const { reorder_groups(row); }

}  // namespace fuzzytune
