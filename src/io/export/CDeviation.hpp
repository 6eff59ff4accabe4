#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "fuzzy/ParameterSet.hpp"

namespace fuzzytune {

// How far an exported file for small targets (float, fixed point) is from the exact
// controller, measured as the interchange formats' deviation is: the largest |difference|
// of the outputs over the kDeviationGrid x kDeviationGrid grid of the input ranges and over
// kDeviationSample random inputs of them (the largest of what was measured, not a bound; a
// point where exactly one is not a number counts as infinite), and the cost of the nominal
// run under each.
struct CDeviation {
    std::pair<double, double> error_range;
    std::pair<double, double> rate_range;
    double grid = 0;
    double sampled = 0;
    double exact_cost = 0;
    double file_cost = 0;
};

// `file(e, de)` is what the file returns for the inputs, in the program's units.
[[nodiscard]] CDeviation c_deviation(const ParameterSet& row, const std::function<double(double, double)>& file);

// A form of a controller for the deviation: its output for (error, rate, estimate) and, for a
// structure that keeps the own-output estimate, its next estimate after an output (else empty).
struct CForm {
    std::function<double(double, double, double)> output;
    std::function<double(double, double)> next;
};

// The same for any controller over the ranges given: the grid at an estimate of 0, the
// random inputs with estimates uniform in +-estimate_reach (none drawn where it is 0), the
// nominal run of each form with the estimate it keeps.
[[nodiscard]] CDeviation c_deviation(const CForm& exact, const CForm& file, std::pair<double, double> error_range,
                                     std::pair<double, double> rate_range, double estimate_reach);

// The deviation as lines of the file's top comment.
[[nodiscard]] std::vector<std::string> deviation_lines(const CDeviation& deviation);

}  // namespace fuzzytune
