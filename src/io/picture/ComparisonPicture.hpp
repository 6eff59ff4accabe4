#pragma once

#include <string>

#include "io/summary/Comparison.hpp"

namespace fuzzytune {

// One self-contained SVG document: a box plot of the final costs per setting (box from the
// lower to the upper quartile, the median across it, whiskers to the best and the worst) with
// every run's cost as a point beside it, and the settings spelled out under the chart.
[[nodiscard]] std::string render_comparison_picture(const Comparison& comparison, const std::string& title);

// What keeps the comparison from being drawn (costs spread over more than a double can
// measure, so that its scale has no finite length), or "".
[[nodiscard]] std::string comparison_picture_fault(const Comparison& comparison);

}  // namespace fuzzytune
