#pragma once

// Reading a rendered picture back: its curves and whether its numbers are finite.

#include <algorithm>
#include <cstddef>
#include <string>

#include "TempFiles.hpp"

namespace fuzzytune::testing {

// Coordinate pairs of every polyline of the given class.
inline std::size_t points_of(const std::string& svg, const std::string& css_class) {
    std::size_t points = 0;
    const std::string open = "<polyline class=\"" + css_class + "\" points=\"";
    for (std::size_t at = svg.find(open); at != std::string::npos; at = svg.find(open, at + 1)) {
        const std::size_t begin = at + open.size();
        const std::string list = svg.substr(begin, svg.find('"', begin) - begin);
        points += static_cast<std::size_t>(std::count(list.begin(), list.end(), ','));
    }
    return points;
}

// No coordinate or tick label is "nan" or "inf" (the notes, which say so in words, aside).
inline bool finite_text(const std::string& svg) {
    std::string numbers;
    for (const std::string& line : lines_of(svg)) {
        if (line.find("class=\"note\"") == std::string::npos) {
            numbers += line;
        }
    }
    return numbers.find("nan") == std::string::npos && numbers.find("inf") == std::string::npos;
}

}  // namespace fuzzytune::testing
