/*
 * Builds the interchange form of a parameter row and returns a message for the first thing in it
 * that is not finite, looking at the error, rate and output ranges in that order and then at each
 * corner of the output triangles. An empty string means that nothing was found.
 */
#include "io/export/InterchangeRange.hpp"

#include <cmath>
#include <utility>

#include "io/export/InterchangeForm.hpp"

namespace fuzzytune {

namespace {
bool measurable(std::pair<double, double> range) {
    // Finite ends are not enough: -1e308 and 1e308 lie further apart than a double can hold, and a
    // finite width may still overflow when multiplied by the grid's steps.
    const double width = range.second - range.first;
    return std::isfinite(range.first) && std::isfinite(range.second) && std::isfinite(width) &&
           std::isfinite(width * (kDeviationGrid - 1));
}
}  // namespace

std::string interchange_range_fault(const ParameterSet& row) {
    const InterchangeForm form = interchange_form(row, 1);
    const std::pair<const char*, std::pair<double, double>> ranges[] = {
        {"error", form.error_range}, {"error rate", form.rate_range}, {"output", form.output_range}};
    for (const auto& [name, range] : ranges) {
        if (!measurable(range)) {
            return std::string("its ") + name +
                   " breakpoints spread too far for a range of finite width to hold them and the margin around them";
        }
    }
    for (const auto& triangle : form.output) {
        for (double corner : triangle) {
            if (!std::isfinite(corner)) {
                return "an output set's triangle reaches beyond the largest double";
            }
        }
    }
    return "";
}

}  // namespace fuzzytune
