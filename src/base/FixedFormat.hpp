#pragma once

#include <string>

namespace fuzzytune {

// "%f" with six decimals, except that every not-a-number prints as "nan" (no sign),
// so the output does not depend on the sign bit of a NaN.
[[nodiscard]] std::string format_fixed(double value);

}  // namespace fuzzytune
