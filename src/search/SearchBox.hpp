#pragma once

#include <limits>
#include <string>

#include "tuner/DrawRanges.hpp"

namespace fuzzytune {

// The largest half-width W of a search box: the library draws points between -W and W only
// while their distance 2 W is a finite double.
constexpr double kMaxSearchHalfWidth = std::numeric_limits<double>::max() / 2;

// What is wrong with `box` as a search box of the library's (a group whose range is empty,
// inverted, not finite or too wide to draw from), or "".
std::string search_box_fault(const SearchBox& box);

}  // namespace fuzzytune
