#pragma once

#include <functional>
#include <string>
#include <vector>

#include "fuzzy/ParameterSet.hpp"
#include "io/export/CMirror.hpp"

namespace fuzzytune {

// One embedded input of an exported C file's self-check and the output recorded for it, in
// the file's floating type (widened to double here).
struct CheckPoint {
    double error;
    double rate;
    double output;
};

// The floating type of an exported file: its C name and the unsigned integer type of as many
// bits that the self-check reads its values as.
struct CFloating {
    const char* name;       // "double"
    const char* bits_type;  // "unsigned long long"
    int bits;               // 64
};
constexpr CFloating kCDouble = {"double", "unsigned long long", 64};
constexpr CFloating kCFloat = {"float", "uint32_t", 32};

// The bit pattern of `v` rounded to the type, as a C hexadecimal constant of its bits type.
[[nodiscard]] std::string c_bit_pattern(double v, const CFloating& type);

// What the file computes for (e, de) with `liberties` taken, widened to double; its inputs
// are of the file's type.
using CFileOutput = std::function<double(double e, double de, CLiberties liberties)>;

// The inputs a compiler's liberties are most likely to show on: grid points of the inputs'
// ranges where contracting the file's multiply-adds into fused ones, or dividing by
// multiplying with a reciprocal, changes the result, a few spread points besides, a point
// beyond the outer feet and a NaN input; each rounded to the file's type by `input`. The
// outputs are the file's own, without liberties.
[[nodiscard]] std::vector<CheckPoint> check_points(const ParameterSet& row, const CFileOutput& file,
                                                   double (*input)(double));

// The C of the self-check over `points`: the table of IEEE 754 bit patterns and
//     int fuzzytune_self_check(void);
// returning how many points give another output than recorded (0: all bit for bit; any NaN
// stands for any NaN). Needs <string.h> (and <stdint.h> for float) and an unsigned type of
// the floating type's size.
[[nodiscard]] std::string self_check_source(const std::vector<CheckPoint>& points, const CFloating& type);

}  // namespace fuzzytune
