#pragma once

#include <string>

#include "fuzzy/ControllerStructure.hpp"
#include "io/controller/ControllerDocument.hpp"

namespace fuzzytune {

// How the interchange formats (FLL, FIS, FCL) state each controller structure:
//   mamdani: the breakpoints' rules and sets; scaled with its gains folded into the sets
//            (error breakpoints / ge, rate breakpoints / gde, output breakpoints * ku);
//   sugeno:  Takagi-Sugeno rules of constant outputs (with force=own, c - kf * estimate);
//   linear:  one Takagi-Sugeno rule whose output is the linear reference (pd, pd:force=own).
// A Mamdani structure with force=own has no form: its centroid cannot have a linear term added.
enum class InterchangeShape { mamdani, sugeno, linear, none };

[[nodiscard]] InterchangeShape interchange_shape(const ControllerStructure& structure);

// Why FLL and FIS cannot write `structure`, or "".
[[nodiscard]] std::string interchange_refusal(const ControllerStructure& structure);

// Why FCL cannot write `structure`, or "": its outputs are membership functions or
// singletons, so it has no linear output either.
[[nodiscard]] std::string fcl_refusal(const ControllerStructure& structure);

// The breakpoints a Mamdani structure's file states: the row itself, or scaled's with its
// gains folded in.
[[nodiscard]] ParameterSet mamdani_row(const ControllerDocument& document);

// What keeps the document from being written in an interchange format, or "": a ranges' or
// a folded gain's fault.
[[nodiscard]] std::string interchange_range_fault(const ControllerDocument& document);

}  // namespace fuzzytune
