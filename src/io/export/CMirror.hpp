#pragma once

#include <cmath>

#include "fuzzy/ParameterSet.hpp"
#include "fuzzy/RuleBase.hpp"

namespace fuzzytune {

// What a compiler may make of the exported C's arithmetic when allowed to.
struct CLiberties {
    bool fused = false;        // a * b + c and c + a * b (also across statements) as one rounding
    bool reciprocals = false;  // x / y as x * (1 / y)
};

// The exported C's fuzzytune_output, operation for operation, in the floating type T of the
// file (double: what the program's controller computes; float: the single-precision file),
// with `l` taken. The breakpoints are rounded to T as the file states them.
template <typename T>
T c_output(const ParameterSet& row, T e, T de, CLiberties l = {}) {
    const auto clamp = [](T r) { return (r > 1 || r < 0) ? T(0) : r; };
    const auto min = [&](T a, T b) { return clamp(a > b ? b : a); };
    const auto max = [&](T a, T b) { return clamp(a > b ? a : b); };
    const auto divide = [&](T x, T y) { return l.reciprocals ? x * (1 / y) : x / y; };
    const auto at = [&](Group g, int i) { return static_cast<T>(group(row, g)[i]); };
    const auto grade = [&](Group g, T x, int k) {
        if ((k == 0 && x <= at(g, 0)) || (k == kSetCount - 1 && x >= at(g, kGroupSize - 1))) {
            return T(1);
        }
        return max(min(divide(x - at(g, k), at(g, k + 1) - at(g, k)),
                       divide(at(g, k + 2) - x, at(g, k + 2) - at(g, k + 1))),
                   0);
    };
    T num = 0;
    T den = 0;
    int fired = 0;
    for (int j = 0; j < kSetCount; ++j) {
        const T ge = grade(Group::error, e, j);
        if (ge == 0) {
            continue;
        }
        for (int k = 0; k < kSetCount; ++k) {
            const T gde = grade(Group::rate, de, k);
            if (gde == 0 || fired == 4) {
                continue;
            }
            ++fired;
            const T w = min(ge, gde);
            const int o = Rule[j][k];
            if (w != 0) {
                const T width = at(Group::output, o + 2) - at(Group::output, o);
                const T cut = w - w * w / 2;
                const T area = cut * width;
                num = l.fused ? std::fma(at(Group::output, o + 1), area, num) : at(Group::output, o + 1) * area + num;
                den = l.fused ? std::fma(cut, width, den) : den + area;
            }
        }
    }
    return divide(num, den);
}

}  // namespace fuzzytune
