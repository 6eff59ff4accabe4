#pragma once

#include <string>

#include "fuzzy/ParameterSet.hpp"

namespace fuzzytune {

// What keeps a controller from being written in the interchange formats, or "": each of its
// ranges (the inputs' with their margins, the output's triangles) and the steps of the grid
// its deviation is measured over must be finite, or the file would state ranges of -inf to
// inf and a deviation measured over no grid.
[[nodiscard]] std::string interchange_range_fault(const ParameterSet& row);

}  // namespace fuzzytune
