#pragma once

#include <array>

#include "fuzzy/BreakpointStructure.hpp"

namespace fuzzytune {

struct DrawRange {
    double minimum;
    double maximum;
};

// Ranges of the error, rate and output breakpoints of a freshly drawn row.
constexpr std::array<DrawRange, 3> kDrawRanges = {{
    {kBreakpointGroups[0].draw_minimum, kBreakpointGroups[0].draw_maximum},
    {kBreakpointGroups[1].draw_minimum, kBreakpointGroups[1].draw_maximum},
    {kBreakpointGroups[2].draw_minimum, kBreakpointGroups[2].draw_maximum},
}};

// The range of each group's breakpoints a search may try, in the groups' order.
using SearchBox = std::array<DrawRange, 3>;

}  // namespace fuzzytune
