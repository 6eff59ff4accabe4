#include "io/FixedFormat.hpp"

#include <cmath>
#include <cstdio>

namespace fuzzytune {

std::string format_fixed(double value) {
    if (std::isnan(value)) {
        return "nan";
    }
    // Large enough for "%f" of the largest double (309 digits + sign + point + 6).
    char buffer[330];
    const int n = std::snprintf(buffer, sizeof buffer, "%f", value);
    return std::string(buffer, static_cast<std::size_t>(n));
}

}  // namespace fuzzytune
