#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <utility>

#include "fuzzy/PreparedController.hpp"
#include "io/export/InterchangeForm.hpp"

namespace fuzzytune::testing {

// The number after `label` in an exported file's comment.
inline double stated(const std::string& text, const std::string& label) {
    const std::size_t at = text.find(label);
    EXPECT_NE(at, std::string::npos) << label;
    return at == std::string::npos ? NAN : std::strtod(text.c_str() + at + label.size(), nullptr);
}

// The largest |difference| of `file` and the exact controller over the deviation grid of the
// ranges, as the exports measure it (two NaNs agree, one NaN is infinitely far).
template <typename File>
double largest_grid_difference(const ParameterSet& row, std::pair<double, double> error_range,
                               std::pair<double, double> rate_range, const File& file) {
    const PreparedController exact(row);
    double largest = 0;
    for (int i = 0; i < kDeviationGrid; ++i) {
        for (int j = 0; j < kDeviationGrid; ++j) {
            const double e = grid_point(error_range, i);
            const double de = grid_point(rate_range, j);
            const double a = exact.output(e, de);
            const double b = file(e, de);
            if (!(std::isnan(a) && std::isnan(b))) {
                largest = std::max(largest, std::isnan(a) || std::isnan(b) ? INFINITY : std::fabs(a - b));
            }
        }
    }
    return largest;
}

}  // namespace fuzzytune::testing
