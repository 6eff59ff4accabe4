#pragma once

#include <string>

#include "tuner/ParetoFront.hpp"

namespace fuzzytune {

// The front's size and its latest hypervolume as the log's line ends them:
// " front N hypervolume H", H's shortest text.
[[nodiscard]] std::string front_log_text(const ParetoFront& front);

// The reference point as "(r1, r2[, r3])", each its shortest text.
[[nodiscard]] std::string reference_text(const ParetoFront& front);

}  // namespace fuzzytune
