#pragma once

#include <string>

#include "io/controller/ControllerDocument.hpp"

namespace fuzzytune {

// A self-contained C99 source file defining
//     double fuzzytune_output(double error, double rate);
// which returns, bit for bit, what this program's controller returns for the document's
// breakpoints: the same grades with their clamps, the same first four fired rule pairs and
// the same area-weighted average, in the same order of operations. Static constant data only.
[[nodiscard]] std::string controller_c_source(const ControllerDocument& document);

}  // namespace fuzzytune
