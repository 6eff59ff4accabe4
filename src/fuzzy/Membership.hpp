#pragma once

#include "fuzzy/ParameterSet.hpp"

namespace fuzzytune {

// The outer sets of an input (error or rate) hold grade 1 beyond their outer foot: set 0 for
// x <= the group's first breakpoint, set 4 for x >= its last. The output sets have no such part.
constexpr bool holds_outer_grade(Group g) { return g != Group::output; }

inline bool held_at_one(double x, int k, double first, double last) {
    return (k == 0 && x <= first) || (k == kSetCount - 1 && x >= last);
}

// Grade of x in set k (0 ... 4) of the error (slots 0-6) or rate (slots 7-13) breakpoints.
[[nodiscard]] double certainty_e(double x, int k, const ParameterSet& row);
[[nodiscard]] double certainty_de(double x, int k, const ParameterSet& row);

}  // namespace fuzzytune
