/*
 * Measures how far an exported controller's outputs and cost lie from the exact controller's, and
 * words the result for the file's top comment. The overload taking a row wraps both controllers as
 * forms without an estimate and hands them to the general one, which compares outputs on a grid
 * and at random inputs, then runs the closed loop once under each form.
 */
#include "io/export/CDeviation.hpp"

#include <algorithm>
#include <cmath>
#include <random>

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
    // Made only for its input ranges; the resolution of 1 plays no part in the result.
    const InterchangeForm form = interchange_form(row, 1);
    return c_deviation({[&](double e, double de, double) { return exact.output(e, de); }, {}},
                       {[&](double e, double de, double) { return file(e, de); }, {}}, form.error_range,
                       form.rate_range, 0);
}

CDeviation c_deviation(const CForm& exact, const CForm& file, std::pair<double, double> error_range,
                       std::pair<double, double> rate_range, double estimate_reach) {
    CDeviation d;
    d.error_range = error_range;
    d.rate_range = rate_range;
    for (int i = 0; i < kDeviationGrid; ++i) {
        for (int j = 0; j < kDeviationGrid; ++j) {
            const double e = grid_point(d.error_range, i);
            const double de = grid_point(d.rate_range, j);
            d.grid = std::max(d.grid, output_difference(exact.output(e, de, 0), file.output(e, de, 0)));
        }
    }
    // The interchange formats' sample: the same inputs in the same order.
    std::mt19937_64 gen(37);
    // The top 53 bits of a draw, which a double holds exactly, scaled by 2^-53 into [0, 1). A draw
    // of 2^63 gives 2^52 * 2^-53 = 0.5, the middle of the range.
    const auto at = [&](std::pair<double, double> range) {
        return range.first + (range.second - range.first) * (static_cast<double>(gen() >> 11) * 0x1p-53);
    };
    for (int n = 0; n < kDeviationSample; ++n) {
        const double e = at(d.error_range);
        const double de = at(d.rate_range);
        // Drawn after e and de, and only with a reach above 0: an extra draw would shift all later
        // inputs of the sequence.
        const double u = estimate_reach > 0 ? at({-estimate_reach, estimate_reach}) : 0;
        d.sampled = std::max(d.sampled, output_difference(exact.output(e, de, u), file.output(e, de, u)));
    }
    // Each run starts from its own estimate of 0. An output sees the estimate left by the step
    // before, which is updated only afterwards; a form without next stays at 0.
    const auto cost = [](const CForm& form) {
        double estimate = 0;
        return closed_loop_cost([&](double e, double de) {
            const double m = form.output(e, de, estimate);
            estimate = form.next ? form.next(estimate, m) : 0;
            return m;
        });
    };
    d.exact_cost = cost(exact);
    d.file_cost = cost(file);
    return d;
}

std::vector<std::string> deviation_lines(const CDeviation& d) {
    // Positive when the file's controller costs more than the exact one.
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
