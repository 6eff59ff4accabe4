#pragma once

#include <array>
#include <functional>
#include <utility>
#include <vector>

#include "fuzzy/ControllerKind.hpp"
#include "fuzzy/ParameterSet.hpp"

namespace fuzzytune {

// The controller as the fuzzy-logic interchange formats (FLL, FIS, FCL) state it, and an
// evaluation of that form as their readers perform it. What the formats cannot say
// exactly: the area-weighted average of the output peaks becomes sum aggregation with a
// centroid, which is the same average when each output triangle is replaced by the
// symmetric triangle of the same base on its peak (the cut area stays, the centroid is the
// peak); the centroid is integrated numerically at `resolution` midpoints over the output
// range, and that is what remains of the difference.
struct InterchangeForm {
    // An input set as a piecewise-linear list of points, holding its end grades beyond them:
    // the inner sets are triangles, the outer ones are held at 1 beyond their outer foot with
    // a step there, as this program grades them.
    using Points = std::vector<std::pair<double, double>>;
    std::array<Points, kSetCount> error;
    std::array<Points, kSetCount> rate;
    std::array<std::array<double, 3>, kSetCount> output;  // symmetric triangles: foot, peak, foot
    std::pair<double, double> error_range;
    std::pair<double, double> rate_range;
    std::pair<double, double> output_range;  // from the leftmost foot to the rightmost
    int resolution = 100;
    // How the centroid is integrated: at `resolution` midpoints of the output range (the
    // fuzzy-logic library), or by the trapezoid rule over `resolution` + 1 points from end
    // to end (the numerical environments' toolkit).
    enum class Centroid { midpoints, trapezoid } centroid = Centroid::midpoints;
};

// Resolutions of the centroid: FLL states its own; FIS and FCL have no way to, so their
// readers take the library's default.
constexpr int kFllResolution = 20000;
constexpr int kDefaultResolution = 100;

// Grid of the deviation check: points per input, spanning each input's range.
constexpr int kDeviationGrid = 101;
// Random inputs of the sampled deviation check, and the seed of their 64-bit Mersenne
// Twister. The FLL file's 20000-point centroid makes each input cost some 0.1 ms, so it
// samples fewer.
constexpr int kDeviationSample = 10000;
constexpr int kFllDeviationSample = 1000;
// Where the samples by the outer feet reach: the outer set's grade from 1e-5 (ten times the
// readers' tolerance) to 1.
constexpr double kFootGradeFrom = 1e-5;
constexpr unsigned kDeviationSeed = 37;

[[nodiscard]] InterchangeForm interchange_form(const ParameterSet& row, int resolution);

// The output of the form at (e, de): min for "and" and for the implication, every rule with
// a grade above 0 taking part, clipped output triangles summed, midpoint-rule centroid. Not
// a number when no rule fires.
[[nodiscard]] double interchange_output(const InterchangeForm& form, double e, double de);

// Grade of x in a point-list set, as the readers interpolate it.
[[nodiscard]] double point_grade(const InterchangeForm::Points& points, double x);

// How far the form is from the exact controller: the largest |difference| of the outputs
// over a kDeviationGrid x kDeviationGrid grid of the input ranges (ends included), and the
// cost of the nominal run under each. A point where exactly one of them is not a number
// makes the largest difference infinite.
struct InterchangeDeviation {
    double largest_output_difference = 0;
    double exact_cost = 0;
    double form_cost = 0;
};

[[nodiscard]] InterchangeDeviation interchange_deviation(const ParameterSet& row, const InterchangeForm& form);

// The same against the exact controller of `kind` on `row` (scaled's, whose form states its
// gains folded into the sets).
[[nodiscard]] InterchangeDeviation interchange_deviation(const ParameterSet& row, const ControllerKind& kind,
                                                         const InterchangeForm& form);

// |a - b| of two outputs: 0 when both are not a number, infinite when one is.
[[nodiscard]] double output_difference(double a, double b);

// The largest output_difference of `file(e, de)` and the exact controller over `count`
// inputs drawn uniformly from the ranges (a fixed sequence for each seed: the same figure in
// every build).
[[nodiscard]] double sampled_difference(const ParameterSet& row, std::pair<double, double> error_range,
                                        std::pair<double, double> rate_range,
                                        const std::function<double(double, double)>& file, int count,
                                        const ControllerKind& kind = ControllerKind::breakpoints,
                                        unsigned seed = kDeviationSeed);

// The same for the form's outputs over its ranges.
[[nodiscard]] double sampled_difference(const ParameterSet& row, const InterchangeForm& form, int count,
                                        const ControllerKind& kind = ControllerKind::breakpoints);

// The same over `count` inputs by the outer feet of the sets of `sets_row` (the breakpoints
// as the file states them): each draw takes error and rate uniformly from the ranges, then one
// of the four outer flanks (inner side) and moves that input to where the outer set's grade is
// kFootGradeFrom^u, u uniform in [0, 1), but at least twice foot_strip from the foot: where
// the centroid's step weighs most.
[[nodiscard]] double foot_sampled_difference(const ParameterSet& row, const ParameterSet& sets_row,
                                             std::pair<double, double> error_range,
                                             std::pair<double, double> rate_range,
                                             const std::function<double(double, double)>& file, int count,
                                             const ControllerKind& kind = ControllerKind::breakpoints,
                                             unsigned seed = kDeviationSeed);

[[nodiscard]] double foot_sampled_difference(const ParameterSet& row, const ParameterSet& sets_row,
                                             const InterchangeForm& form, int count,
                                             const ControllerKind& kind = ControllerKind::breakpoints);

// How far from an outer foot of `g`'s sets, on the inner side, the readers' 1e-6 tolerance
// reaches: the foot within it, then the outer set's grade within it of 0, over the wider of
// the two outer flanks.
[[nodiscard]] double foot_strip(const ParameterSet& row, Group g);

// The grid's coordinate i (0 ... kDeviationGrid - 1) over `range`.
[[nodiscard]] double grid_point(std::pair<double, double> range, int i);

}  // namespace fuzzytune
