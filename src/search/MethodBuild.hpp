#pragma once

// Building the optimiser of a method choice. Only the search layer's sources include this.

#include <string>

#include <pagmo/algorithm.hpp>

#include "search/LibraryReason.hpp"
#include "search/Methods.hpp"

namespace fuzzytune {

// The method set up for `generations` generations per call. `evaluations` is the run's whole
// budget, for a method whose length is set in evaluations rather than generations. Bad
// parameters throw std::invalid_argument from the library.
// `dimension`: the numbers of a point (the structure's parameters).
pagmo::algorithm build_algorithm(const MethodChoice& method, unsigned generations, unsigned seed,
                                 long long evaluations, int dimension = kBreakpointCount);

}  // namespace fuzzytune
