#include "io/export/CDeviation.hpp"

#include <algorithm>
#include <cmath>

#include "base/ShortestFormat.hpp"
#include "fuzzy/PreparedController.hpp"
#include "io/export/InterchangeForm.hpp"
#include "plant/ClosedLoop.hpp"

namespace fuzzytune {

namespace {
std::string range_text(std::pair<double, double> range) {
    return "[" + format_shortest(range.first) + ", " + format_shortest(range.second) + "]";
}
}  // namespace

CDeviation c_deviation(const ParameterSet& row, const std::function<double(double, double)>& file) {
    const PreparedController exact(row);
    const InterchangeForm form = interchange_form(row, 1);
    CDeviation d;
    d.error_range = form.error_range;
    d.rate_range = form.rate_range;
    for (int i = 0; i < kDeviationGrid; ++i) {
        for (int j = 0; j < kDeviationGrid; ++j) {
            const double e = grid_point(d.error_range, i);
            const double de = grid_point(d.rate_range, j);
            d.grid = std::max(d.grid, output_difference(exact.output(e, de), file(e, de)));
        }
    }
    d.sampled = sampled_difference(row, d.error_range, d.rate_range, file, kDeviationSample);
    d.exact_cost = closed_loop_cost([&](double e, double de) { return exact.output(e, de); });
    d.file_cost = closed_loop_cost(file);
    return d;
}

std::vector<std::string> deviation_lines(const CDeviation& d) {
    const double cost_difference = d.file_cost - d.exact_cost;
    return {
        "Measured deviation from the exact controller (the largest of what was measured, not",
        "a bound):",
        "  largest output difference over a " + std::to_string(kDeviationGrid) + " x " +
            std::to_string(kDeviationGrid) + " grid of the input ranges: " + format_shortest(d.grid),
        "    (error " + range_text(d.error_range) + " rad, rate " + range_text(d.rate_range) + " rad/s)",
        "  largest output difference over " + std::to_string(kDeviationSample) +
            " random inputs of those ranges: " + format_shortest(d.sampled),
        "  cost of the nominal run: exact " + format_shortest(d.exact_cost) + ", this file " +
            format_shortest(d.file_cost),
        "  cost difference: " + format_shortest(cost_difference) + " (relative " +
            format_shortest(cost_difference / d.exact_cost) + ")",
    };
}

}  // namespace fuzzytune
