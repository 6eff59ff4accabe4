#pragma once

// Only the search layer's sources include this header.

#include <pagmo/algorithm.hpp>
#include <pagmo/population.hpp>

#include "search/Evaluations.hpp"

namespace fuzzytune {

// Before a generation of a method that asks for its points one at a time: runs the
// generation on copies of the method and its population with stand-in costs, noting the
// points asked for, and scores those as one batch on the run's scorer (lanes and threads).
// The generation itself then takes their costs as it asks for them, in its own order; a point
// it asks for that the copy did not (its choice depended on a cost) is simulated then. So the
// run is the same, only faster. Methods that score their generations in batches already are
// left alone, and so is cmaes, whose saved state holds memory the library never writes.
void score_ahead(const pagmo::algorithm& algorithm, const pagmo::population& population, Evaluations& evaluations);

}  // namespace fuzzytune
