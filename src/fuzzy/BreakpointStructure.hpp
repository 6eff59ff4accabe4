#pragma once

#include "fuzzy/ControllerStructure.hpp"

namespace fuzzytune {

// The three groups of seven breakpoints: error, rate, output. Their draw ranges are the
// built-in GA's (tuner/DrawRanges.hpp takes them from here).
constexpr ParameterGroup kBreakpointGroups[kGroupCount] = {
    {"error", kErrorSlot, kGroupSize, true, -5, 5},
    {"rate", kRateSlot, kGroupSize, true, -1, 1},
    {"output", kOutputSlot, kGroupSize, true, -50, 50},
};

// The controller of five triangular sets per variable, the fixed 5 x 5 rule base and the
// area-weighted defuzzification; tuned are its 21 breakpoints.
class BreakpointStructure final : public ControllerStructure {
public:
    const char* name() const override { return "breakpoints"; }
    const char* formula() const override {
        return "five triangles per input, the fixed 5 x 5 rules, area-weighted mean of clipped output triangles";
    }
    ControllerKind kind() const override { return ControllerKind::breakpoints; }
    int parameter_count() const override { return kBreakpointCount; }
    const std::vector<ParameterGroup>& groups() const override;
    bool takes_ga_operators() const override { return true; }
    void put_in_order(ParameterSet& row) const override;
};

}  // namespace fuzzytune
