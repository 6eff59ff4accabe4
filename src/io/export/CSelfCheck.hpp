#pragma once

#include <string>
#include <vector>

#include "fuzzy/ParameterSet.hpp"

namespace fuzzytune {

// One embedded input of an exported C file's self-check and the output recorded for it.
struct CheckPoint {
    double error;
    double rate;
    double output;
};

// The exact controller's inputs a compiler's liberties are most likely to show on: grid
// points of the inputs' ranges where contracting the file's multiply-adds into fused ones,
// or dividing by multiplying with a reciprocal, changes the result, a few spread points
// besides, a point beyond the outer feet and a NaN input. The outputs are the program's.
[[nodiscard]] std::vector<CheckPoint> exact_check_points(const ParameterSet& row);

// The C of the self-check over `points`: the table of IEEE 754 bit patterns and
//     int fuzzytune_self_check(void);
// returning how many points give another output than recorded (0: all bit for bit; any NaN
// stands for any NaN). Needs <string.h> and a 64-bit unsigned long long.
[[nodiscard]] std::string self_check_source(const std::vector<CheckPoint>& points);

}  // namespace fuzzytune
