#pragma once

#include <memory>

#include "fuzzy/ControllerStructures.hpp"
#include "search/Methods.hpp"
#include "tuner/DrawRanges.hpp"
#include "tuner/Run.hpp"
#include "tuner/Settings.hpp"

namespace fuzzytune {

// The run of `method` with these settings: the built-in GA, or a library method searching
// `box` for the parameters of `structure` (the built-in GA only the breakpoints', which its
// operators are written for), over `objectives` objectives (a multi-objective method's, two or
// three; else 1). Allocates everything the run needs (Failure with exit status 1 when that
// fails).
std::unique_ptr<Run> make_run(const Settings& settings, const MethodChoice& method,
                              const SearchBox& box = kDrawRanges, int objectives = 1,
                              const ControllerStructure& structure = default_structure());

}  // namespace fuzzytune
