#include "base/FixedFormat.hpp"

#include <charconv>
#include <cmath>

namespace fuzzytune {

std::string format_fixed(double value) {
    if (std::isnan(value)) {
        return "nan";
    }
    // Large enough for "%f" of the largest double (309 digits + sign + point + 6). to_chars
    // rounds the exact binary value to nearest, ties to even, as printf does in the default
    // rounding mode, and gives the same bytes at a fraction of the cost.
    char buffer[330];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 6);
    return std::string(buffer, result.ptr);
}

}  // namespace fuzzytune
