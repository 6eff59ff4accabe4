#pragma once

#include <array>

namespace fuzzytune {

// One candidate controller: three groups of seven breakpoints and its cost.
constexpr int kGroupSize = 7;
constexpr int kSetCount = 5;
constexpr int kErrorSlot = 0;
constexpr int kRateSlot = 7;
constexpr int kOutputSlot = 14;
constexpr int kCostSlot = 21;
constexpr int kBreakpointCount = 21;
constexpr int kGroupStarts[3] = {kErrorSlot, kRateSlot, kOutputSlot};

using ParameterSet = std::array<double, 22>;

}  // namespace fuzzytune
