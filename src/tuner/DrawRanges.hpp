#pragma once

#include <array>

namespace fuzzytune {

struct DrawRange {
    double minimum;
    double maximum;
};

// Ranges of the error, rate and output breakpoints of a freshly drawn row.
constexpr std::array<DrawRange, 3> kDrawRanges = {{{-5, 5}, {-1, 1}, {-50, 50}}};

// The range of each group's breakpoints a search may try, in the groups' order.
using SearchBox = std::array<DrawRange, 3>;

}  // namespace fuzzytune
