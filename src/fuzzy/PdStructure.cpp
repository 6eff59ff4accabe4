#include "fuzzy/PdStructure.hpp"

namespace fuzzytune {

const std::vector<ParameterGroup>& PdStructure::groups() const {
    static const std::vector<ParameterGroup> groups(std::begin(kPdGroups), std::end(kPdGroups));
    return groups;
}

double PdStructure::output(const ParameterSet& row, double error, double rate) const {
    return pd_output(row[kPdErrorGainSlot], row[kPdRateGainSlot], error, rate);
}

}  // namespace fuzzytune
