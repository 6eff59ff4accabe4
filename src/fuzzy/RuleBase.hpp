#pragma once

#include <array>

#include "fuzzy/ParameterSet.hpp"

namespace fuzzytune {

// Output set fired by (error set, rate set): 6 - e - de, limited to 0 ... 4.
constexpr std::array<std::array<int, kSetCount>, kSetCount> Rule = {{
    {{4, 4, 4, 3, 2}},
    {{4, 4, 3, 2, 1}},
    {{4, 3, 2, 1, 0}},
    {{3, 2, 1, 0, 0}},
    {{2, 1, 0, 0, 0}},
}};

}  // namespace fuzzytune
