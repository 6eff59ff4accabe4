/*
 * Turns a Takagi-Sugeno or linear controller into a small table of inputs, sets and rules,
 * evaluates that table as a reader of the file would, and measures how far the result lies from
 * the exact controller. sugeno_form builds the table, sugeno_form_output evaluates it,
 * sugeno_deviation runs both controllers over the same inputs and through the closed loop, and
 * sugeno_header puts the figures into words. The pieces share one layout: inputs run error, rate,
 * then the optional estimate, and a rule's output holds its coefficients in that order with the
 * constant last.
 */
#include "io/export/InterchangeSugeno.hpp"

#include <algorithm>
#include <cmath>
#include <random>

#include "fuzzy/PreparedController.hpp"
#include "fuzzy/structures/pd/PdStructure.hpp"
#include "fuzzy/structures/sugeno/SugenoStructure.hpp"
#include "io/export/InterchangeForm.hpp"
#include "io/export/ExportSink.hpp"
#include "io/export/InterchangeStructure.hpp"
#include "io/export/InterchangeText.hpp"
#include "plant/ClosedLoop.hpp"

namespace fuzzytune {

namespace {
// The linear references' ranges: beyond a radian the pendulum is lost, and the actuator's
// force stays within a few hundred newtons.
constexpr std::pair<double, double> kLinearErrorRange = {-1, 1};
constexpr std::pair<double, double> kLinearRateRange = {-10, 10};
// Unlike the two ranges above, this one also serves the sugeno form, whenever the structure uses
// the estimate.
constexpr std::pair<double, double> kEstimateRange = {-500, 500};

// Takes a parameter index and maps it to its slot; constants that already name a slot, such as the
// pd gains, index the row directly.
double at(const ParameterSet& row, int index) { return row[static_cast<std::size_t>(parameter_slot(index))]; }

// A reader's comparisons: equal within `tol`.
bool eq(double a, double b, double tol) { return a == b || std::fabs(a - b) < tol || (a != a && b != b); }
// Strictly less by at least the tolerance: at 1e-6, a value 5e-7 below b is not less than b. With
// a tolerance of 0 this is the plain comparison.
bool lt(double a, double b, double tol) { return !eq(a, b, tol) && a < b; }
bool gt(double a, double b, double tol) { return !eq(a, b, tol) && a > b; }

// Grade of x by the division formulas, for example 0.75 at x = 0.5 on a falling set from a = 0 to
// b = 2. In each branch the end and peak tests come before the division, so a set whose corners
// coincide is answered by a test and never divides by zero. Keep that order when changing a
// branch.
double shape_grade(const SugenoForm::Set& s, double x, double tol) {
    using Shape = SugenoForm::Set::Shape;
    switch (s.shape) {
        case Shape::all:
            return 1;
        case Shape::falling:
            if (gt(x, s.b, tol)) {
                return 0;
            }
            if (eq(x, s.a, tol) || x < s.a) {
                return 1;
            }
            return lt(x, s.b, tol) ? (s.b - x) / (s.b - s.a) : 0;
        case Shape::rising:
            if (lt(x, s.a, tol)) {
                return 0;
            }
            return lt(x, s.b, tol) ? (x - s.a) / (s.b - s.a) : 1;
        // With feet 0 and 3 and the peak at 1, x = 0.5 gives 0.5 / 1 and x = 2 gives 1 / 2, both
        // 0.5.
        case Shape::triangle:
            if (lt(x, s.a, tol) || gt(x, s.c, tol)) {
                return 0;
            }
            if (eq(x, s.b, tol)) {
                return 1;
            }
            return lt(x, s.b, tol) ? (x - s.a) / (s.b - s.a) : (s.c - x) / (s.c - s.b);
    }
    return NAN;
}

// A set as a point list, holding its end grades beyond the ends, interpolated as the
// readers do: a line through the neighbouring points (not the program's division).
double points_grade(const SugenoForm::Set& s, double x, double tol) {
    using Shape = SugenoForm::Set::Shape;
    const InterchangeForm::Points points = s.shape == Shape::falling  ? InterchangeForm::Points{{s.a, 1}, {s.b, 0}}
                                           : s.shape == Shape::rising ? InterchangeForm::Points{{s.a, 0}, {s.b, 1}}
                                                                      : InterchangeForm::Points{{s.a, 0}, {s.b, 1}, {s.c, 0}};
    // These two end tests also protect the search below: past them x lies strictly between the
    // first and last points, so upper_bound always finds a point and the result can be
    // dereferenced.
    if (eq(x, points.front().first, tol) || x < points.front().first) {
        return points.front().second;
    }
    if (eq(x, points.back().first, tol) || x > points.back().first) {
        return points.back().second;
    }
    // Within the tolerance below an inner point, that point's grade.
    const auto upper = std::upper_bound(points.begin(), points.end(), x,
                                        [](double v, const std::pair<double, double>& p) { return v < p.first; });
    return eq(x, upper->first, tol) ? upper->second : point_grade(points, x);
}

double grade(const SugenoForm& form, const SugenoForm::Set& s, double x, double tol) {
    // NaN has to stop here: it fails each comparison in points_grade, so upper_bound would return
    // the end of the list, which must not be read.
    if (std::isnan(x)) {
        return NAN;
    }
    // A set that is 1 everywhere has no corners to list as points, so it takes the formula even in
    // a point-list form.
    return form.points && s.shape != SugenoForm::Set::Shape::all ? points_grade(s, x, tol) : shape_grade(s, x, tol);
}

// The span of the peaks widened by a quarter of itself on each side: peaks from -2 to 2 give [-3,
// 3]. The peaks need not be sorted, and equal peaks give a range of zero width.
std::pair<double, double> peaks_range(const double* p) {
    const auto [lo, hi] = std::minmax_element(p, p + kSugenoSets);
    const double margin = (*hi - *lo) / 4;
    return {*lo - margin, *hi + margin};
}

// The peaks are taken by value, so raising them here leaves the caller's array, from which the
// range is computed, as it was.
std::vector<SugenoForm::Set> peak_sets(std::array<double, kSugenoSets> p, bool strict) {
    for (int k = 1; strict && k < kSugenoSets; ++k) {
        // Each peak is compared with its already raised predecessor, so a run of equals climbs
        // step by step: 0, 1, 1, 1, 2 becomes 0, 1, the next double after 1, the one after that,
        // and 2.
        if (!(p[k] > p[k - 1])) {
            p[k] = std::nextafter(p[k - 1], INFINITY);
        }
    }
    using Shape = SugenoForm::Set::Shape;
    // Outer sets have only two corners; their c is a filler 0 that neither falling nor rising
    // reads. Neighbouring sets share peaks as feet, so with peaks 0 and 1 an x of 0.25 has grades
    // 0.75 and 0.25.
    std::vector<SugenoForm::Set> sets = {{Shape::falling, p[0], p[1], 0}};
    for (int k = 1; k + 1 < kSugenoSets; ++k) {
        sets.push_back({Shape::triangle, p[k - 1], p[k], p[k + 1]});
    }
    sets.push_back({Shape::rising, p[kSugenoSets - 2], p[kSugenoSets - 1], 0});
    return sets;
}

// A negative slot means that the structure has no estimate gain, and the gain is then 0.
double estimate_gain(const ControllerDocument& document) {
    const int slot = document.structure->kind().estimate;
    return slot >= 0 ? document.row[static_cast<std::size_t>(slot)] : 0;
}

// Uniform in [0, 1) from 53 bits of a 64-bit draw, the same in every library.
double unit(std::mt19937_64& gen) { return static_cast<double>(gen() >> 11) * 0x1p-53; }
}  // namespace

// Builds the one-rule form for pd and the rule table for sugeno, then adds the estimate input to
// either when the structure uses it. `strict` affects only the sugeno peaks. The points flag is
// left false.
SugenoForm sugeno_form(const ControllerDocument& document, bool strict) {
    const ParameterSet& row = document.row;
    const bool own = document.structure->uses_estimate();
    const double kf = estimate_gain(document);
    using Shape = SugenoForm::Set::Shape;
    SugenoForm form;
    if (interchange_shape(*document.structure) == InterchangeShape::linear) {
        form.inputs = {{"error", "rad", kLinearErrorRange, {{Shape::all}}}, {"rate", "rad/s", kLinearRateRange, {{Shape::all}}}};
        // Both set numbers are 0 because each input has a single set. The gains are negated here,
        // since the evaluation only adds the products.
        SugenoForm::Rule rule{0, 0, {-row[kPdErrorGainSlot], -row[kPdRateGainSlot]}};
        if (own) {
            rule.output.push_back(-kf);
        }
        // The constant must be pushed last, even when it is 0: sugeno_form_output reads it with
        // back() and takes the earlier entries as coefficients by input number.
        rule.output.push_back(0);
        form.rules = {rule};
        form.linear = true;
    } else {
        std::array<double, kSugenoSets> pe{};
        std::array<double, kSugenoSets> pr{};
        for (int k = 0; k < kSugenoSets; ++k) {
            pe[k] = at(row, kSugenoErrorIndex + k);
            pr[k] = at(row, kSugenoRateIndex + k);
        }
        form.inputs = {{"error", "rad", peaks_range(pe.data()), peak_sets(pe, strict)},
                       {"rate", "rad/s", peaks_range(pr.data()), peak_sets(pr, strict)}};
        // Error is the outer loop, so the rule for sets i and j stands at kSugenoSets * i + j, the
        // same place as its constant in the table: with five sets, error set 2 and rate set 3 give
        // rule 13.
        for (int i = 0; i < kSugenoSets; ++i) {
            for (int j = 0; j < kSugenoSets; ++j) {
                SugenoForm::Rule rule{i, j, {0, 0}};
                if (own) {
                    rule.output.push_back(-kf);
                }
                rule.output.push_back(at(row, kSugenoTableIndex + kSugenoSets * i + j));
                form.rules.push_back(rule);
            }
        }
        // Without the estimate both coefficients are 0 and the evaluation can read the constant
        // alone; with it, the -kf term has to be added up as well.
        form.linear = own;
    }
    // Added after the other two so that it is input 2, matching the place of -kf in each rule's
    // output and of the estimate in the evaluation.
    if (own) {
        form.inputs.push_back({"estimate", "N", kEstimateRange, {{Shape::all}}});
    }
    return form;
}

// Degree-weighted average of the rules: degrees 0.75 and 0.25 with constants 10 and 20 give 12.5.
// Multiplications and additions follow the order of inputs and rules, and reordering them can
// change the last bits of the result.
double sugeno_form_output(const SugenoForm& form, double e, double de, double estimate, double tolerance) {
    const double x[3] = {e, de, estimate};
    const std::size_t inputs = form.inputs.size();
    double sum = 0;
    double weights = 0;
    for (const SugenoForm::Rule& rule : form.rules) {
        // The estimate has one set, numbered 0, whose grade is 1 for a number, so it leaves the
        // degree unchanged and acts only through the output.
        const int set[3] = {rule.error_set, rule.rate_set, 0};
        double degree = grade(form, form.inputs[0].sets[static_cast<std::size_t>(set[0])], x[0], tolerance);
        for (std::size_t v = 1; v < inputs; ++v) {
            degree = degree * grade(form, form.inputs[v].sets[static_cast<std::size_t>(set[v])], x[v], tolerance);
        }
        // A NaN degree is dropped too, as it compares greater than nothing. If no rule remains,
        // the final division is 0 / 0 and the result is NaN.
        if (!gt(degree, 0, tolerance)) {
            continue;
        }
        double value = rule.output.back();
        if (form.linear) {
            value = 0;
            for (std::size_t v = 0; v < inputs; ++v) {
                value += rule.output[v] * x[v];
            }
            value += rule.output.back();
        }
        sum += degree * value;
        weights += degree;
    }
    return sum / weights;
}

// Takes the largest difference over a regular grid, over random points and over points crowded
// around the corners, where tolerant comparisons matter most, and then compares the cost of a
// whole run. The form is evaluated with `tolerance` throughout.
SugenoDeviation sugeno_deviation(const ControllerDocument& document, const SugenoForm& form, double tolerance) {
    const ControllerStructure& structure = *document.structure;
    const PreparedController exact(document.row, structure.kind());
    const bool own = structure.uses_estimate();
    SugenoDeviation deviation;
    const auto difference = [&](double e, double de, double u) {
        const double file = sugeno_form_output(form, e, de, u, tolerance);
        return output_difference(own ? exact.output(e, de, u) : exact.output(e, de), file);
    };
    const auto [e_range, r_range] = std::pair{form.inputs[0].range, form.inputs[1].range};
    // The grid is repeated at both ends of the estimate's range and at 0; without an estimate, one
    // pass at 0 is enough.
    const std::vector<double> estimates =
        own ? std::vector<double>{form.inputs[2].range.first, 0, form.inputs[2].range.second} : std::vector<double>{0};
    for (double u : estimates) {
        for (int i = 0; i < kDeviationGrid; ++i) {
            for (int j = 0; j < kDeviationGrid; ++j) {
                deviation.grid = std::max(deviation.grid, difference(grid_point(e_range, i), grid_point(r_range, j), u));
            }
        }
    }
    // A fixed seed makes repeated exports of one controller state the same sampled figure.
    std::mt19937_64 gen(37);
    const auto draw = [&](std::pair<double, double> range) {
        return range.first + (range.second - range.first) * unit(gen);
    };
    for (int n = 0; n < kDeviationSample; ++n) {
        // Separate statements fix which draw goes to which input; as arguments of one call, their
        // order would be unspecified. The estimate is drawn only when used, so the sequence
        // advances by two or three draws a sample.
        const double e = draw(e_range);
        const double de = draw(r_range);
        const double u = own ? draw(form.inputs[2].range) : 0;
        deviation.sample = std::max(deviation.sample, difference(e, de, u));
    }
    // Each corner of each input's sets, and either side of it within and past the tolerance;
    // the other input at its corners so, and across its range.
    const auto near_corners = [&](const SugenoForm::Input& input) {
        std::vector<double> xs;
        const double offsets[] = {-2, -1.01, -0.99, -0.5, -0.1, 0, 0.1, 0.5, 0.99, 1.01, 2};
        for (const SugenoForm::Set& s : input.sets) {
            if (s.shape == SugenoForm::Set::Shape::all) {
                continue;
            }
            // Leaving out c loses no corner: a triangle's right foot is the peak b of the set
            // after it.
            for (double corner : {s.a, s.b}) {
                for (double d : offsets) {
                    // Offsets scale with kReaderTolerance, not with the `tolerance` argument, so
                    // an exact evaluation is probed at the same places.
                    xs.push_back(corner + d * kReaderTolerance);
                }
            }
        }
        // Adjacent sets repeat each other's corners, and unique drops only neighbouring equals,
        // hence the sort first.
        std::sort(xs.begin(), xs.end());
        xs.erase(std::unique(xs.begin(), xs.end()), xs.end());
        // Every tenth grid point also pairs one input's corners with the middle of the other's
        // range. For the linear form, which has no corners, these points are all there is.
        for (int i = 0; i < kDeviationGrid; i += 10) {
            xs.push_back(grid_point(input.range, i));
        }
        return xs;
    };
    const std::vector<double> es = near_corners(form.inputs[0]);
    const std::vector<double> rs = near_corners(form.inputs[1]);
    for (double e : es) {
        for (double de : rs) {
            deviation.strips = std::max(deviation.strips, difference(e, de, 0));
        }
    }
    // Each run starts its own estimate at 0 and feeds it with its own outputs, so small
    // differences can build up over the run as they would in use. The output must be taken before
    // next_force advances the estimate, because a step sees only the outputs of earlier steps.
    const auto run = [&](const auto& output) {
        Scalar estimate(0.0);
        return closed_loop_cost([&](double e, double de) {
            const double m = output(e, de, estimate.v);
            estimate = next_force(estimate, Scalar(m));
            return m;
        });
    };
    deviation.exact_cost = run([&](double e, double de, double u) { return own ? exact.output(e, de, u) : exact.output(e, de); });
    deviation.form_cost = run([&](double e, double de, double u) { return sugeno_form_output(form, e, de, u, tolerance); });
    return deviation;
}

// Only sugeno peaks can fail here, since the linear form's ranges are small constants. The product
// with the grid's steps also catches an infinite width, and it can overflow when the width itself
// does not: 3e307 times 100 is infinite.
std::string sugeno_range_fault(const ControllerDocument& document) {
    const SugenoForm form = sugeno_form(document, false);
    for (const SugenoForm::Input& input : form.inputs) {
        const auto [lo, hi] = input.range;
        const double width = hi - lo;
        if (!std::isfinite(lo) || !std::isfinite(hi) || !std::isfinite(width * (kDeviationGrid - 1))) {
            return std::string("its ") + input.name + " peaks spread too far for a range of finite width to hold them and "
                   "the margin around them";
        }
    }
    return "";
}

std::string sugeno_term_name(int rule, const SugenoForm& form) {
    if (form.rules.size() == 1) {
        return "linear";
    }
    // Two digits without a separator stay unambiguous because each set number is below 10.
    return "c" + std::to_string(form.rules[static_cast<std::size_t>(rule)].error_set) +
           std::to_string(form.rules[static_cast<std::size_t>(rule)].rate_set);
}

// Puts together the comment text line by line. It measures nothing itself, so `deviation` has to
// come from this same form, and the wording below further assumes that it was taken with
// kReaderTolerance.
std::vector<std::string> sugeno_header(const ControllerDocument& document, const SugenoForm& form,
                                       const SugenoDeviation& deviation) {
    using interchange::number;
    const bool own = document.structure->uses_estimate();
    const bool single = form.rules.size() == 1;
    const auto range_text = [](std::pair<double, double> range) {
        return "[" + number(range.first) + ", " + number(range.second) + "]";
    };
    std::vector<std::string> lines = {
        std::string(single ? "Linear" : "Takagi-Sugeno") + " pendulum controller (" + document.structure->name() +
            ") exported by fuzzytune.",
        export_origin(document),
        "",
    };
    const std::vector<std::string> wiring = interchange::wiring();
    lines.insert(lines.end(), wiring.begin(), wiring.end());
    if (own) {
        // These lines are fixed text for the step that next_force performs, so a change there has
        // to be repeated here by hand. Traced from rest with M = 1: drive = 500, k1 = 5, k2 = 2.5,
        // k3 = 5, and u = 20 / 6, about 3.33.
        lines.insert(lines.end(),
                     {"  estimate (N): no sensor, an estimate of the force from the controller's own outputs,",
                      "  passed through the nominal actuator lag from rest: 0 at the first step, and after",
                      "  each step's output M, in this order (the nominal run's own three-stage step):",
                      "    drive = 500 M; slope(v) = (drive + v (-100)) 0.01",
                      "    k1 = slope(u); k2 = slope(k1 / 2 + u); k3 = slope(k2 + k2 + u - k1)",
                      "    u = (4 k2 + k1 + k3) / 6 + u, the estimate for the next step"});
    }
    lines.push_back("");
    if (single) {
        lines.push_back(std::string("Inference: one Takagi-Sugeno rule, its input sets 1 everywhere, its output ") +
                        (own ? "-ke error - kde rate - kf estimate" : "-ke error - kde rate") + ":");
        lines.push_back("the weighted average of one rule of degree 1 is that output.");
    } else {
        lines.insert(lines.end(),
                     {"Inference: zero-order Takagi-Sugeno: five triangles an input, each set's feet at its",
                      "neighbours' peaks and the outer sets held at 1 beyond the outer peaks (their grades sum",
                      "to 1), product for \"and\", the output the average of the 25 rules' outputs weighted by",
                      std::string("their degrees") +
                          (own ? "; each rule's output c - kf estimate, which the average turns into" : "."),
                      });
        if (own) {
            lines.push_back("the program's mean of the constants less kf times the estimate.");
        }
    }
    lines.push_back("");
    lines.push_back("Measured deviation from the exact controller, the file evaluated as fuzzylite does");
    lines.push_back("(numbers within 1e-6 count as equal, a rule of a degree within 1e-6 of 0 takes no part):");
    lines.push_back("  largest output difference over a " + std::to_string(kDeviationGrid) + " x " +
                    std::to_string(kDeviationGrid) + " grid of the input ranges: " + number(deviation.grid));
    lines.push_back("    (error " + range_text(form.inputs[0].range) + " rad, rate " + range_text(form.inputs[1].range) +
                    " rad/s" +
                    (own ? ", at estimates " + number(form.inputs[2].range.first) + ", 0 and " +
                               number(form.inputs[2].range.second) + " N)"
                         : ")"));
    lines.push_back("  largest output difference over " + std::to_string(kDeviationSample) +
                    " random inputs of those ranges: " + number(deviation.sample) +
                    (own ? " (estimate " + range_text(form.inputs[2].range) + " N)" : ""));
    // The linear form has no corners, so its strips figure would only repeat some of the grid's
    // points.
    if (!single) {
        lines.push_back("  largest output difference within 2e-6 of the sets' corners: " + number(deviation.strips));
    }
    // Signed: positive when the file's controller costs more than the exact one.
    const double difference = deviation.form_cost - deviation.exact_cost;
    lines.push_back("  cost of the nominal run: exact " + number(deviation.exact_cost) + ", this file " +
                    number(deviation.form_cost));
    lines.push_back("  cost difference: " + number(difference) + " (relative " +
                    number(difference / deviation.exact_cost) + ")");
    lines.push_back("  (each the largest of what was measured, not a bound)");
    if (!single) {
        // A left-out rule's degree is below the tolerance; at most three of a cell's four are.
        double lo = INFINITY;
        double hi = -INFINITY;
        // back() is the constant alone. The -kf estimate term is the same in each rule, so it
        // cancels from the spread. Constants from -20 to 20 give 3 * 1e-6 * 40 = 1.2e-4.
        for (const SugenoForm::Rule& rule : form.rules) {
            lo = std::min(lo, rule.output.back());
            hi = std::max(hi, rule.output.back());
        }
        lines.push_back("Away from the peaks the rules it leaves out move the output by at most 3e-6 times the");
        lines.push_back("constants' spread (largest less smallest): " + number(3 * kReaderTolerance * (hi - lo)) +
                        " (a bound).");
    }
    if (!form.points) {
        lines.push_back("");
        // One rule: the same products and sums in another order. The sets: the program takes a
        // set's falling grade as 1 less its neighbour's rising one, the triangles divide; each
        // weight a few units in the last place apart, summed over four rules.
        lines.push_back(std::string("A reader that compares exactly differs from the exact controller by at most ") +
                        (single ? "2^-48" : "2^-46") + " times");
        lines.push_back(single ? std::string("|ke error| + |kde rate|") + (own ? " + |kf estimate|" : "") +
                                     ", in whatever order it multiplies and adds (a bound);"
                               : std::string("the largest |constant|") + (own ? " + |kf estimate|" : "") +
                                     ", in whatever order it multiplies and adds (a bound);");
        lines.push_back(single ? "in the order written (fuzzylite's), it gives the exact controller's output bit for bit."
                               : "its falling flanks divide where the program takes 1 less the rising grade.");
    }
    return lines;
}

}  // namespace fuzzytune
