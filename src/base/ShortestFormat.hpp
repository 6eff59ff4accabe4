#pragma once

#include <string>

namespace fuzzytune {

// The shortest decimal text that reads back as the same double ("0.1", "1e-07", "-250").
// Not finite: "nan", "inf" or "-inf".
std::string format_shortest(double value);

}  // namespace fuzzytune
