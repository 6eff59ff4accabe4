#pragma once

#include <string>
#include <vector>

#include "io/export/CSelfCheck.hpp"

namespace fuzzytune {

// The pieces the C exports of the structures beside the breakpoints share (the linear
// references and the structures built on a fuzzy base): the own-output estimate's update and
// the self-check over inputs (error, rate, estimate).

// One embedded input of such a file's self-check, the output recorded for it and, with an
// estimate, the estimate after it (0 without one), in the file's type widened to double.
struct CStructurePoint {
    double error;
    double rate;
    double estimate;
    double output;
    double next;
};

// The top comment's end (the self-check first on a new target, how the file defends
// itself), the guards, the includes and the check of the type's width.
[[nodiscard]] std::string c_structure_preamble(const CFloating& type);

// The nominal actuator's constants and
//     TYPE fuzzytune_next_estimate(TYPE estimate, TYPE output);
// one step of its lag, operation for operation as the simulation's next_force, in the type.
[[nodiscard]] std::string c_estimate_update(const CFloating& type);

// The estimate after `estimate` and `output` as c_estimate_update's function computes it in
// T (double: next_force with the nominal constants, bit for bit).
template <typename T>
T c_next_estimate(T estimate, T output, T step, T gain, T damping) {
    const T drive = gain * output;
    const auto slope = [&](T v) { return (drive + v * damping) * step; };
    const T k1 = slope(estimate);
    const T k2 = slope(k1 / 2 + estimate);
    const T k3 = slope(k2 + k2 + estimate - k1);
    return (4 * k2 + k1 + k3) / 6 + estimate;
}

// The table of `points` as IEEE 754 bit patterns and
//     int fuzzytune_self_check(void);
// returning how many give another output (or, `own`, another next estimate) than recorded.
// Needs <string.h> (float: <stdint.h>), fuzzytune_output and, `own`, fuzzytune_next_estimate.
[[nodiscard]] std::string c_structure_check(const std::vector<CStructurePoint>& points, const CFloating& type,
                                            bool own);

}  // namespace fuzzytune
