#pragma once

#include "fuzzy/ParameterSet.hpp"

namespace fuzzytune {

// How the kernels compute a structure's output (fuzzy/PreparedController.hpp), from a row:
//   m = base(error, rate), the breakpoints' fuzzy controller on slots 0 ... 20 or a function
//       of the row; with gains, m = output_gain * fuzzy(error_gain * error, rate_gain * rate);
//   with the own-output estimate, m = m - kf * estimate.
// Each operation is done once, in this order, in every form, so that they agree bit for bit.
struct ControllerKind {
    // A base other than the fuzzy controller, in the one order every form computes it.
    using Base = double (*)(const ParameterSet& row, double error, double rate);

    Base base = nullptr;   // nullptr: the breakpoints' fuzzy controller
    int gains = -1;        // the slot of the error gain, the rate and output gains after it; -1: none
    int estimate = -1;     // the slot of kf; -1: no estimate
    static const ControllerKind breakpoints;

    // The breakpoints' fuzzy controller with no gains: the lane form computes it whole.
    bool plain_fuzzy() const { return base == nullptr && gains < 0; }
    bool uses_estimate() const { return estimate >= 0; }
};

inline const ControllerKind ControllerKind::breakpoints{};

inline bool operator==(const ControllerKind& a, const ControllerKind& b) {
    return a.base == b.base && a.gains == b.gains && a.estimate == b.estimate;
}
inline bool operator!=(const ControllerKind& a, const ControllerKind& b) { return !(a == b); }

}  // namespace fuzzytune
