/*
 * Converts through to_chars, independent of locale; the longest result, 24 characters, fits the
 * buffer.
 */
#include "base/ShortestFormat.hpp"

#include <charconv>

namespace fuzzytune {

std::string format_shortest(double value) {
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

}  // namespace fuzzytune
