#pragma once

#include "search/Methods.hpp"
#include "tuner/Settings.hpp"

namespace fuzzytune {

// Bytes a library method's run with `settings` holds at once: the library's copies of the
// population (each member a point, a cost and an index, in vectors of their own) and what
// the method keeps beside them, such as a swarm's lists of neighbours. 0 for the built-in GA,
// whose rows the run counts itself.
double method_memory_bytes(const MethodChoice& method, const Settings& settings);

}  // namespace fuzzytune
