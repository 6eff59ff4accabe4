#pragma once

#include "fuzzy/ParameterSet.hpp"

namespace fuzzytune {

// Grade of x in set k (0 ... 4) of the error (slots 0-6) or rate (slots 7-13)
// breakpoints. The outer sets hold grade 1 beyond their outer foot.
double certainty_e(double x, int k, const ParameterSet& row);
double certainty_de(double x, int k, const ParameterSet& row);

}  // namespace fuzzytune
