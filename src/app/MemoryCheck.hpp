#pragma once

#include "search/Methods.hpp"
#include "tuner/Settings.hpp"

namespace fuzzytune {

// Bytes of memory this process can still get: the least of what its address-space limit
// leaves, what its control group's memory limit leaves and what the system has available
// (free or reclaimable memory and free swap).
// A negative value when none of these can be read.
[[nodiscard]] double memory_obtainable_bytes();

// What a run with `settings` allocates as it goes: the rows, the ranking and selection
// scratch, and one best cost per generation; scored over `scenarios` scenarios, also a score
// per row and scenario.
[[nodiscard]] double run_memory_bytes(const Settings& settings, long scenarios = 0);

// The same for a run of `method`: for a library method its population and what the method
// keeps beside it instead of the GA's rows.
[[nodiscard]] double run_memory_bytes(const Settings& settings, long scenarios, const MethodChoice& method);

// Throws Failure (exit status 1) when a run of `method` with `settings` cannot get the memory
// it needs; for a library method this comes before its check on a problem of no cost, which
// builds the population too.
// Where the system overcommits the allocation itself would succeed, and the run would only
// fail, or swap for hours, once the rows are drawn.
void check_run_memory(const Settings& settings, long scenarios = 0, const MethodChoice& method = MethodChoice{});

}  // namespace fuzzytune
