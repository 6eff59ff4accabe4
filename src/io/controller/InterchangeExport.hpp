#pragma once

#include <string>

#include "io/controller/ControllerDocument.hpp"

namespace fuzzytune {

// The fuzzy-logic interchange formats a controller is exported in besides C.
enum class InterchangeFormat { fll, fis, fcl };

// The format's name in messages: "FLL", "FIS", "FCL".
[[nodiscard]] const char* format_name(InterchangeFormat format);

// The document's controller in `format`: two inputs (error, rate) of five sets each, the
// 5 x 5 rule base and the five output sets, with the wiring to the plant and the measured
// deviation from the exact controller in the top comment (see InterchangeForm.hpp). The
// measurement simulates the nominal run twice and evaluates both controllers on a grid.
[[nodiscard]] std::string controller_interchange(const ControllerDocument& document, InterchangeFormat format);

// Writes it to `path`, replacing the file whole; throws Failure (exit status 1) with the path
// and the system's reason, or what in the document would not read back.
void write_controller_interchange(const std::string& path, const ControllerDocument& document,
                                  InterchangeFormat format);

}  // namespace fuzzytune
