/*
 * Computes the linear controller directly from the row's gains, with own_ choosing between the
 * forms with and without the estimate.
 */
#include "fuzzy/PdStructure.hpp"

namespace fuzzytune {

const std::vector<ParameterGroup>& PdStructure::groups() const {
    // Stops before kf. Both lists are shared by all instances, so own_ is consulted at the return,
    // not while building them.
    static const std::vector<ParameterGroup> two(std::begin(kPdGroups), std::begin(kPdGroups) + 2);
    static const std::vector<ParameterGroup> three(std::begin(kPdGroups), std::end(kPdGroups));
    return own_ ? three : two;
}

double PdStructure::output(const ParameterSet& row, double error, double rate) const {
    return output(row, error, rate, 0.0);
}

double PdStructure::output(const ParameterSet& row, double error, double rate, double estimate) const {
    // Without the estimate the argument is ignored and the kf slot is not read.
    if (!own_) {
        return pd_output(row[kPdErrorGainSlot], row[kPdRateGainSlot], error, rate);
    }
    return pd_own_output(row[kPdErrorGainSlot], row[kPdRateGainSlot], row[kPdForceGainSlot], error, rate, estimate);
}

}  // namespace fuzzytune
