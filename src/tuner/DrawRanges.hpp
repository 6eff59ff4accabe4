#pragma once

#include <array>

#include "fuzzy/BreakpointStructure.hpp"

namespace fuzzytune {

struct DrawRange {
    double minimum;
    double maximum;
};

// The range of each group's parameters a search may try, in the groups' order (entries past
// the structure's groups unused).
using SearchBox = std::array<DrawRange, kMaxGroups>;

// Ranges of the error, rate and output breakpoints of a freshly drawn row.
constexpr SearchBox kDrawRanges = {{
    {kBreakpointGroups[0].draw_minimum, kBreakpointGroups[0].draw_maximum},
    {kBreakpointGroups[1].draw_minimum, kBreakpointGroups[1].draw_maximum},
    {kBreakpointGroups[2].draw_minimum, kBreakpointGroups[2].draw_maximum},
    {kBreakpointGroups[2].draw_minimum, kBreakpointGroups[2].draw_maximum},
    {kBreakpointGroups[2].draw_minimum, kBreakpointGroups[2].draw_maximum},
}};

}  // namespace fuzzytune
