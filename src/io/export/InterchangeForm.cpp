/*
 * Turns a row of breakpoints into the sets an interchange file states, computes the output a
 * reader of that file would get, and measures how far this is from the exact controller.
 * interchange_form comes first: its ranges and resolution steer both the evaluation in
 * interchange_output and the choice of test inputs. The grid, the uniform samples and the samples
 * by the outer feet all compare through output_difference and keep the largest value. Each
 * sampling call seeds its own generator, so the calls share no state and can run in any order.
 */
#include "io/export/InterchangeForm.hpp"

#include <algorithm>
#include <cmath>
#include <random>

#include "fuzzy/PreparedController.hpp"
#include "fuzzy/RuleBase.hpp"
#include "plant/ClosedLoop.hpp"

namespace fuzzytune {

namespace {
// The five sets of an input. Set 0 is 1 up to its left foot, then rises from 0 (the step);
// set 4 mirrors it at its right foot.
std::array<InterchangeForm::Points, kSetCount> input_sets(const ParameterSet& row, Group g) {
    const auto b = group(row, g);
    std::array<InterchangeForm::Points, kSetCount> sets;
    for (int k = 0; k < kSetCount; ++k) {
        // Set k peaks at breakpoint k + 1 and has its feet on the neighbours, so adjacent sets
        // overlap between their peaks.
        sets[k] = {{b[k], 0}, {b[k + 1], 1}, {b[k + 2], 0}};
    }
    // The point with grade 1 must be the outermost one, as point_grade holds the end grades: in
    // the other order the set would be 0 beyond its foot.
    sets[0].insert(sets[0].begin(), {b[0], 1});
    sets[kSetCount - 1].push_back({b[kGroupSize - 1], 1});
    return sets;
}

// The breakpoints' span and a quarter of it on either side, so that the grid also covers
// the parts held at 1.
std::pair<double, double> input_range(const ParameterSet& row, Group g) {
    const auto b = group(row, g);
    const auto [lo, hi] = std::minmax_element(b.begin(), b.end());
    // Breakpoints from -4 to 4 give a margin of 2 and the range -6 to 6.
    const double margin = (*hi - *lo) / 4;
    return {*lo - margin, *hi + margin};
}

// Triangle grade as the readers compute it, peak included.
double triangle(const std::array<double, 3>& t, double x) {
    if (x < t[0] || x > t[2]) {
        return 0;
    }
    // Testing the peak before dividing keeps zero-width flanks harmless: past this point x lies
    // strictly inside a flank, whose width is then above 0.
    if (x == t[1]) {
        return 1;
    }
    return x < t[1] ? (x - t[0]) / (t[1] - t[0]) : (t[2] - x) / (t[2] - t[1]);
}
}  // namespace

InterchangeForm interchange_form(const ParameterSet& row, int resolution) {
    InterchangeForm form;
    form.error = input_sets(row, Group::error);
    form.rate = input_sets(row, Group::rate);
    form.error_range = input_range(row, Group::error);
    form.rate_range = input_range(row, Group::rate);
    const auto out = group(row, Group::output);
    double lo = 0;
    double hi = 0;
    for (int k = 0; k < kSetCount; ++k) {
        // Half the base goes on either side of the peak: feet 0 and 4 with the peak at 1 become
        // -1, 1, 3, still 4 wide. The new feet can lie outside the old ones.
        const double half = (out[k + 2] - out[k]) / 2;
        form.output[k] = {out[k + 1] - half, out[k + 1], out[k + 1] + half};
        // The first triangle replaces the initial zeros, which would otherwise stretch the range
        // to 0 when all feet lie on one side of it.
        lo = k == 0 ? form.output[k][0] : std::min(lo, form.output[k][0]);
        hi = k == 0 ? form.output[k][2] : std::max(hi, form.output[k][2]);
    }
    form.output_range = {lo, hi};
    form.resolution = resolution;
    return form;
}

double point_grade(const InterchangeForm::Points& points, double x) {
    if (x <= points.front().first) {
        return points.front().second;
    }
    if (x >= points.back().first) {
        return points.back().second;
    }
    // Takes the first point strictly right of x, so the segment's width is never 0, even at a
    // repeated x. The two end checks above ensure that there is a point on either side. With (0,
    // 0), (2, 1), (6, 0) and x = 3 the segment runs from 2 to 6 and the grade is 0.75.
    const auto upper = std::upper_bound(points.begin(), points.end(), x,
                                        [](double v, const std::pair<double, double>& p) { return v < p.first; });
    const auto lower = upper - 1;
    return (upper->second - lower->second) / (upper->first - lower->first) * (x - lower->first) + lower->second;
}

double interchange_output(const InterchangeForm& form, double e, double de) {
    std::array<double, kSetCount * kSetCount> degree{};
    std::array<int, kSetCount * kSetCount> set{};
    int fired = 0;
    for (int i = 0; i < kSetCount; ++i) {
        const double ge = point_grade(form.error[i], e);
        for (int j = 0; j < kSetCount; ++j) {
            const double w = std::min(ge, point_grade(form.rate[j], de));
            if (w > 0) {
                degree[fired] = w;
                set[fired] = Rule[i][j];
                ++fired;
            }
        }
    }
    if (fired == 0) {
        return std::nan("");
    }
    const auto [lo, hi] = form.output_range;
    const double dx = (hi - lo) / form.resolution;
    const bool trapezoid = form.centroid == InterchangeForm::Centroid::trapezoid;
    double moment = 0;
    double area = 0;
    for (int n = 0; n < form.resolution + (trapezoid ? 1 : 0); ++n) {
        // For a range of 0 to 10 and a resolution of 5, the midpoints are 1, 3, 5, 7, 9 and the
        // trapezoid points 0, 2, ... 10. The last of these is hi itself, so that rounding cannot
        // move it past the end.
        const double x = trapezoid ? (n == form.resolution ? hi : lo + n * dx) : lo + (n + 0.5) * dx;
        double y = 0;
        for (int r = 0; r < fired; ++r) {
            // Rules with the same output set each add their own clipped triangle; they are not
            // merged by maximum.
            y += std::min(triangle(form.output[set[r]], x), degree[r]);
        }
        const double weight = trapezoid && (n == 0 || n == form.resolution) ? 0.5 : 1;
        moment += weight * y * x;
        area += weight * y;
    }
    // The step dx is left out of both sums because it cancels here.
    return moment / area;
}

double output_difference(double a, double b) {
    // Without these cases a lone not-a-number would go unnoticed: std::max(largest, difference)
    // keeps `largest` when the comparison with it is false.
    if (std::isnan(a) && std::isnan(b)) {
        return 0;
    }
    return std::isnan(a) || std::isnan(b) ? INFINITY : std::fabs(a - b);
}

namespace {
// Uniform in [0, 1) from 53 bits of a 64-bit draw, the same in every library.
double unit(std::mt19937_64& gen) { return static_cast<double>(gen() >> 11) * 0x1p-53; }
}  // namespace

double sampled_difference(const ParameterSet& row, std::pair<double, double> error_range,
                          std::pair<double, double> rate_range, const std::function<double(double, double)>& file,
                          int count, const ControllerKind& kind, unsigned seed) {
    const PreparedController exact(row, kind);
    std::mt19937_64 gen(seed);
    double largest = 0;
    const auto at = [&](std::pair<double, double> range) {
        return range.first + (range.second - range.first) * unit(gen);
    };
    for (int n = 0; n < count; ++n) {
        // Error is drawn before rate in separate statements, as the order of evaluation of
        // function arguments is not fixed and the sequence must be.
        const double e = at(error_range);
        const double de = at(rate_range);
        largest = std::max(largest, output_difference(exact.output(e, de), file(e, de)));
    }
    return largest;
}

double sampled_difference(const ParameterSet& row, const InterchangeForm& form, int count,
                          const ControllerKind& kind) {
    return sampled_difference(
        row, form.error_range, form.rate_range, [&](double e, double de) { return interchange_output(form, e, de); },
        count, kind);
}

double foot_sampled_difference(const ParameterSet& row, const ParameterSet& sets_row,
                               std::pair<double, double> error_range, std::pair<double, double> rate_range,
                               const std::function<double(double, double)>& file, int count,
                               const ControllerKind& kind, unsigned seed) {
    const PreparedController exact(row, kind);
    const auto be = group(sets_row, Group::error);
    const auto br = group(sets_row, Group::rate);
    const int last = kGroupSize - 1;
    std::mt19937_64 gen(seed);
    double largest = 0;
    const auto at = [&](std::pair<double, double> range) {
        return range.first + (range.second - range.first) * unit(gen);
    };
    const double error_clear = 2 * foot_strip(sets_row, Group::error);
    const double rate_clear = 2 * foot_strip(sets_row, Group::rate);
    for (int n = 0; n < count; ++n) {
        double e = at(error_range);
        double de = at(rate_range);
        // Every sample takes four draws whichever flank is chosen, so the choice does not shift
        // the later ones.
        const auto flank = gen() % 4;
        // Spreads the grades evenly by order of magnitude: u = 0 gives 1, u = 0.5 about 0.003.
        const double grade = std::pow(kFootGradeFrom, unit(gen));
        if (flank == 0) {
            // The flank is linear, so the grade times its width is the distance from the foot:
            // foot -4, peak -2 and grade 0.01 give -3.98. On a very narrow or zero-width flank the
            // clearance decides instead.
            e = be[0] + std::max(grade * (be[1] - be[0]), error_clear);
        } else if (flank == 1) {
            e = be[last] - std::max(grade * (be[last] - be[last - 1]), error_clear);
        } else if (flank == 2) {
            de = br[0] + std::max(grade * (br[1] - br[0]), rate_clear);
        } else {
            de = br[last] - std::max(grade * (br[last] - br[last - 1]), rate_clear);
        }
        largest = std::max(largest, output_difference(exact.output(e, de), file(e, de)));
    }
    return largest;
}

double foot_sampled_difference(const ParameterSet& row, const ParameterSet& sets_row, const InterchangeForm& form,
                               int count, const ControllerKind& kind) {
    return foot_sampled_difference(
        row, sets_row, form.error_range, form.rate_range,
        [&](double e, double de) { return interchange_output(form, e, de); }, count, kind);
}

double foot_strip(const ParameterSet& row, Group g) {
    const auto b = group(row, g);
    // The 1 covers the tolerance at the foot, the width the stretch where the grade is below 1e-6:
    // flanks 2 and 3 wide give 4e-6.
    return 1e-6 * (1 + std::max(std::fabs(b[1] - b[0]), std::fabs(b[kGroupSize - 1] - b[kGroupSize - 2])));
}

double grid_point(std::pair<double, double> range, int i) {
    // Dividing by one less than the number of points puts the last index on the range's end.
    return range.first + (range.second - range.first) * i / (kDeviationGrid - 1);
}

InterchangeDeviation interchange_deviation(const ParameterSet& row, const InterchangeForm& form) {
    return interchange_deviation(row, ControllerKind::breakpoints, form);
}

InterchangeDeviation interchange_deviation(const ParameterSet& row, const ControllerKind& kind,
                                           const InterchangeForm& form) {
    const PreparedController exact(row, kind);
    InterchangeDeviation deviation;
    for (int i = 0; i < kDeviationGrid; ++i) {
        const double e = grid_point(form.error_range, i);
        for (int j = 0; j < kDeviationGrid; ++j) {
            const double de = grid_point(form.rate_range, j);
            deviation.largest_output_difference = std::max(
                deviation.largest_output_difference,
                output_difference(exact.output(e, de), interchange_output(form, e, de)));
        }
    }
    // Both costs come from the same closed-loop run and differ only in the controller that is
    // called.
    deviation.exact_cost = closed_loop_cost([&](double e, double de) { return exact.output(e, de); });
    deviation.form_cost = closed_loop_cost([&](double e, double de) { return interchange_output(form, e, de); });
    return deviation;
}

}  // namespace fuzzytune
