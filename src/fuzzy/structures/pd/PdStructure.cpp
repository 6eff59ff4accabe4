/*
 * Hands out the linear reference controller as a plain function pointer together with the draw
 * ranges of its two gains.
 */
#include "fuzzy/structures/pd/PdStructure.hpp"

namespace fuzzytune {

namespace {
double pd_base(const ParameterSet& row, double error, double rate) {
    return pd_output(row[kPdErrorGainSlot], row[kPdRateGainSlot], error, rate);
}
}  // namespace

ControllerKind PdStructure::kind() const { return {&pd_base, -1, -1}; }

const std::vector<ParameterGroup>& PdStructure::groups() const {
    // Built on the first call, then shared, so the returned reference stays valid.
    static const std::vector<ParameterGroup> groups(std::begin(kPdGroups), std::end(kPdGroups));
    return groups;
}

}  // namespace fuzzytune
