#pragma once

#include <string>

#include "fuzzy/ControllerStructure.hpp"
#include "io/controller/ControllerDocument.hpp"
#include "io/export/CSelfCheck.hpp"
#include "io/export/ExportFormat.hpp"

namespace fuzzytune {

// The C export of the structures built on a fuzzy base: breakpoints:force=own, scaled,
// scaled:force=own, sugeno and sugeno:force=own. The base (the breakpoints' controller or the
// Takagi-Sugeno table), the gains around it and the estimate's term are written in the order
// the structure's kind computes them; with the estimate the file also moves it on
// (fuzzytune_next_estimate). In double the output is the program's bit for bit; in float the
// same operations in single precision, the measured deviation stated in the file.
[[nodiscard]] std::string c_structure_source(const ControllerDocument& document, const CFloating& type);

// What the file in `type` computes, widened to double: its output for the inputs (the
// estimate ignored by a structure without one) and its next estimate. In double these are
// the structure's output and the simulation's estimate, bit for bit.
[[nodiscard]] double c_structure_output(const ControllerDocument& document, const CFloating& type, double error,
                                        double rate, double estimate);
[[nodiscard]] double c_structure_next_estimate(const ControllerDocument& document, const CFloating& type,
                                               double estimate, double output);

// Whether the C export `format` (one number type) writes `structure` beside the breakpoints
// and the linear references, and if not, why not ("" where it does, or where that is not
// this export's to say).
[[nodiscard]] bool c_writes_structure(const ExportFormat& format, const ControllerStructure& structure);
[[nodiscard]] std::string c_structure_refusal(const ExportFormat& format, const ControllerStructure& structure);

// A parameter of the document beyond the largest float, which a float file cannot hold, or "".
[[nodiscard]] std::string c_float_fault(const ControllerDocument& document);

}  // namespace fuzzytune
