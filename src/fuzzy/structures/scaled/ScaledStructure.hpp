#pragma once

#include "fuzzy/ControllerStructure.hpp"

namespace fuzzytune {

// The gains after the breakpoints: on the error, on its rate and on the output.
constexpr int kScaledGainIndex = kBreakpointCount;
constexpr int kScaledGainCount = 3;

// The breakpoints' controller with the scaling factors of a fuzzy PD around it:
// output = ku * fuzzy(ge * error, gde * rate), the gains tuned with the breakpoints.
class ScaledStructure final : public ControllerStructure {
public:
    const char* name() const override { return "scaled"; }
    const char* formula() const override {
        return "output = ku * breakpoints(ge * error, gde * rate), the breakpoints' controller between gains [ge, gde, ku]";
    }
    ControllerKind kind() const override { return {nullptr, parameter_slot(kScaledGainIndex), -1}; }
    int parameter_count() const override { return kBreakpointCount + kScaledGainCount; }
    const std::vector<ParameterGroup>& groups() const override;
    // The GA's operators know the three groups of seven, not the gains.
    bool takes_ga_operators() const override { return false; }
    void put_in_order(ParameterSet& row) const override;
};

}  // namespace fuzzytune
