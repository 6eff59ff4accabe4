#pragma once

#include <string>

#include "io/controller/ControllerDocument.hpp"

namespace fuzzytune {

// The C export (double) of a pd or pd:force=own document: its output bit for bit, with
// force=own the own-output estimate's update, and a self-check over embedded inputs.
[[nodiscard]] std::string c_linear_source(const ControllerDocument& document);

}  // namespace fuzzytune
