#pragma once

#include <string>

#include "fuzzy/ControllerStructure.hpp"

namespace fuzzytune {

// The range kf is drawn from: above about 0.5 the loop through the estimate oscillates.
constexpr ParameterGroup kOwnForceGroup = {"kf", 0, 1, false, 0, 0.3};

// A structure with ":force=own": the plain structure's output less kf times the estimate of
// the force from the controller's own past outputs (passed through the nominal actuator lag
// from rest; no sensor). kf is the last parameter.
class OwnForceStructure final : public ControllerStructure {
public:
    explicit OwnForceStructure(const ControllerStructure& plain);

    const char* name() const override { return name_.c_str(); }
    const char* formula() const override { return formula_.c_str(); }
    ControllerKind kind() const override;
    int parameter_count() const override { return plain_->parameter_count() + 1; }
    const std::vector<ParameterGroup>& groups() const override { return groups_; }
    // The built-in GA's operators take no gain beside the breakpoints.
    bool takes_ga_operators() const override { return false; }
    void put_in_order(ParameterSet& row) const override { plain_->put_in_order(row); }
    const ControllerStructure& plain() const { return *plain_; }

private:
    const ControllerStructure* plain_;
    std::string name_;
    std::string formula_;
    std::vector<ParameterGroup> groups_;
};

}  // namespace fuzzytune
