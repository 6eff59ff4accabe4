#pragma once

#include "fuzzy/ControllerStructure.hpp"

namespace fuzzytune {

// The gains of the linear reference: on the error and on its rate (with force=own the gain on
// the estimate follows, fuzzy/OwnForceStructure.hpp).
constexpr int kPdErrorGainSlot = 0;
constexpr int kPdRateGainSlot = 1;
constexpr int kPdForceGainSlot = 2;
constexpr ParameterGroup kPdGroups[] = {
    {"ke", kPdErrorGainSlot, 1, false, 0, 200},
    {"kde", kPdRateGainSlot, 1, false, 0, 20},
};

// output = -(ke * error + kde * rate): the two-gain controller an engineer tries first, tuned
// by the same methods on the same scenarios, to compare the fuzzy structures with.
class PdStructure final : public ControllerStructure {
public:
    const char* name() const override { return "pd"; }
    const char* formula() const override { return "output = -(ke * error + kde * rate)"; }
    ControllerKind kind() const override;
    int parameter_count() const override { return 2; }
    const std::vector<ParameterGroup>& groups() const override;
    // Gains in no order: group-wise crossover and reordering have nothing to work on.
    bool takes_ga_operators() const override { return false; }
    void put_in_order(ParameterSet&) const override {}
};

// The linear output, in the one order every form computes it.
inline double pd_output(double ke, double kde, double error, double rate) { return -(ke * error + kde * rate); }
inline double pd_own_output(double ke, double kde, double kf, double error, double rate, double estimate) {
    return pd_output(ke, kde, error, rate) - kf * estimate;
}

}  // namespace fuzzytune
