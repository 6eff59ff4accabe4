#pragma once

#include <array>
#include <string>
#include <vector>

#include "io/controller/ControllerDocument.hpp"
#include "io/export/InterchangeForm.hpp"

namespace fuzzytune::interchange {

// What the fuzzy-logic interchange exports (FLL, FIS, FCL) write alike.

// The sets' names are fuzzytune::kSetNames.
using fuzzytune::kSetNames;

// The shortest text that reads back as `v`.
[[nodiscard]] std::string number(double v);

// The top comment, one line a string, without the format's comment marks: the document's
// cost, seed and generation, the wiring to the plant, the inference and the measured
// deviation, whose resolution `resolution_note` describes.
[[nodiscard]] std::vector<std::string> header(const ControllerDocument& document, const InterchangeForm& form,
                                              const InterchangeDeviation& deviation,
                                              const std::string& resolution_note);

// The sampled deviation's line (`count` random inputs of the ranges, the largest difference
// `largest`) and what the sample is: uniform draws of a fixed seed, the largest measured.
[[nodiscard]] std::string sampled_line(int count, double largest);
[[nodiscard]] std::vector<std::string> foot_sampled_lines(int count, double largest);
[[nodiscard]] std::vector<std::string> sample_note();

// Where fuzzylite's 1e-6 tolerance leaves no rule of the breakpoints' `row` firing: the strips
// by the outer feet, as wide as the file states them.
[[nodiscard]] std::vector<std::string> foot_strips(const ParameterSet& row);

// The wiring to the plant, one line a string: units, step, how the output becomes the force.
[[nodiscard]] std::vector<std::string> wiring();

// `lines` each after `mark` and a space (an empty one after `mark` alone).
[[nodiscard]] std::string commented(const std::vector<std::string>& lines, const std::string& mark);

// A triangle's three numbers with `separator` between them.
[[nodiscard]] std::string triangle_values(const std::array<double, 3>& t, const char* separator);

// The triangle of a point list's first three points' abscissas.
[[nodiscard]] std::array<double, 3> inner_triangle(const InterchangeForm::Points& points);

}  // namespace fuzzytune::interchange
