#pragma once

#include "fuzzy/ControllerStructure.hpp"

namespace fuzzytune {

// The gains of the linear reference: on the error, on its rate and, with force=own, on the
// estimate of the force from the controller's own outputs.
constexpr int kPdErrorGainSlot = 0;
constexpr int kPdRateGainSlot = 1;
constexpr int kPdForceGainSlot = 2;
constexpr ParameterGroup kPdGroups[] = {
    {"ke", kPdErrorGainSlot, 1, false, 0, 200},
    {"kde", kPdRateGainSlot, 1, false, 0, 20},
    {"kf", kPdForceGainSlot, 1, false, 0, 0.3},
};

// output = -(ke * error + kde * rate), and with force=own - kf * estimate: the two-gain
// controller an engineer tries first and its state feedback on the own-output estimate, tuned
// by the same methods on the same scenarios, to compare the fuzzy structures with.
class PdStructure final : public ControllerStructure {
public:
    explicit PdStructure(bool own) : own_(own) {}

    const char* name() const override { return own_ ? "pd:force=own" : "pd"; }
    const char* formula() const override {
        return own_ ? "output = -(ke * error + kde * rate) - kf * estimate, the estimate the own outputs "
                      "through the nominal actuator lag from rest"
                    : "output = -(ke * error + kde * rate)";
    }
    ControllerKind kind() const override { return own_ ? ControllerKind::pd_own : ControllerKind::pd; }
    int parameter_count() const override { return own_ ? 3 : 2; }
    const std::vector<ParameterGroup>& groups() const override;
    // Gains in no order: group-wise crossover and reordering have nothing to work on.
    bool takes_ga_operators() const override { return false; }
    void put_in_order(ParameterSet&) const override {}
    double output(const ParameterSet& row, double error, double rate) const override;
    bool uses_estimate() const override { return own_; }
    double output(const ParameterSet& row, double error, double rate, double estimate) const override;

private:
    bool own_;
};

// The linear output, in the one order every form computes it.
inline double pd_output(double ke, double kde, double error, double rate) { return -(ke * error + kde * rate); }
inline double pd_own_output(double ke, double kde, double kf, double error, double rate, double estimate) {
    return pd_output(ke, kde, error, rate) - kf * estimate;
}

}  // namespace fuzzytune
