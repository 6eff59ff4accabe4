/*
 * Builds the explanatory text of an export as lists of lines without comment marks, which
 * commented() turns into one marked block at the end. header() opens the text and takes in
 * wiring(); the sampled, foot and strip lines are separate pieces whose wording ("those ranges",
 * "strip below", "figures above") fixes the order they must be put in. Measured figures pass
 * through number() and so keep their full precision, while the strip widths are deliberately
 * rounded up to two digits. Nothing is kept between calls.
 */
#include "io/export/InterchangeText.hpp"

#include <cmath>
#include <cstdio>

#include "base/ShortestFormat.hpp"
#include "io/export/ExportSink.hpp"

namespace fuzzytune::interchange {

std::string number(double v) { return format_shortest(v); }

namespace {
std::string range_text(std::pair<double, double> range) {
    return "[" + number(range.first) + ", " + number(range.second) + "]";
}
}  // namespace

std::vector<std::string> header(const ControllerDocument& document, const InterchangeForm& form,
                                const InterchangeDeviation& deviation, const std::string& resolution_note) {
    // Positive when the exported form costs more than the exact controller: costs of 2 exact and
    // 2.5 here give a difference of 0.5, relative 0.25.
    const double difference = deviation.form_cost - deviation.exact_cost;
    std::vector<std::string> lines = {
        document.structure == &default_structure()
            ? std::string("Fuzzy pendulum controller exported by fuzzytune.")
            : std::string("Fuzzy pendulum controller (") + document.structure->name() + ") exported by fuzzytune.",
        export_origin(document),
        "",
    };
    const std::vector<std::string> plant = wiring();
    lines.insert(lines.end(), plant.begin(), plant.end());
    lines.push_back("");
    // The structure is compared by address, as for the title above, so another object with the
    // same content does not count as the default. This paragraph speaks of "the figures below" and
    // therefore has to come before the measured ones.
    if (document.structure != &default_structure()) {
        lines.insert(lines.end(), {"Its gains are folded into the sets: the error breakpoints are divided by ge, the rate",
                                   "breakpoints by gde, the output breakpoints multiplied by ku; the figures below are",
                                   "measured against the exact controller with its gains.", ""});
    }
    // The equivalence rests on the cut area depending only on base and strength: a triangle of
    // height 1 and base 2 cut at 0.5 keeps 0.75 wherever its peak lies. With areas 0.75 at peak 10
    // and 0.25 at peak 2, the centroid of the sum is (7.5 + 0.5) / 1 = 8, the same as the weighted
    // average. An asymmetric triangle would move the centroid off its peak and break this.
    const std::vector<std::string> rest = {
        "Inference: min for \"and\" and for the implication, sum aggregation, centroid. The exact",
        "controller weights each fired rule's output peak by the area of its output triangle cut",
        "at the rule's strength; each output triangle here is the symmetric one of the same base",
        "on the same peak, whose cut area is the same and whose centroid is the peak, so the sum",
        "and centroid give that weighted average. The outer input sets are 1 beyond their outer",
        "foot, with a step there, as in the exact controller.",
        "",
        "Measured deviation from the exact controller, " + resolution_note + ":",
        "  largest output difference over a " + std::to_string(kDeviationGrid) + " x " +
            std::to_string(kDeviationGrid) + " grid of the input ranges: " +
            number(deviation.largest_output_difference),
        "    (error " + range_text(form.error_range) + " rad, rate " + range_text(form.rate_range) + " rad/s)",
        "  cost of the nominal run: exact " + number(deviation.exact_cost) + ", this file " +
            number(deviation.form_cost),
        "  cost difference: " + number(difference) + " (relative " + number(difference / deviation.exact_cost) + ")",
    };
    lines.insert(lines.end(), rest.begin(), rest.end());
    return lines;
}

// "Those ranges" are the ones header() prints, so this line belongs after them; its indent matches
// the figures there.
std::string sampled_line(int count, double largest) {
    return "  largest output difference over " + std::to_string(count) + " random inputs of those ranges: " +
           number(largest);
}

// The exponent spreads the draws evenly over the orders of magnitude of the grade, from 1 at u = 0
// through about 0.003 at u = 0.5 to just above 1e-5, so that small grades near the foot are well
// covered.
std::vector<std::string> foot_sampled_lines(int count, double largest) {
    return {"  largest output difference over " + std::to_string(count) + " random inputs by the outer feet: " +
                number(largest),
            "    (one input on an outer set's inner flank where its grade is 1e-5^u, u uniform in [0, 1),",
            "    but at least twice the strip below from the foot; the other uniform over its range)"};
}

// Seed, order of the draws and bits per draw are all stated, since a change to any of them gives
// other points.
std::vector<std::string> sample_note() {
    return {"Each figure is the largest of what was measured, not a bound. The random inputs are",
            "uniform over the ranges, error then rate, from a 64-bit Mersenne Twister (mt19937_64)",
            "of seed " + std::to_string(kDeviationSeed) + ", 53 bits a draw."};
}

namespace {
// `x` rounded up to two significant digits, as text.
std::string up_two_digits(double x) {
    // The unit of the second significant digit, for a positive `x`: 0.00123 has a floored
    // logarithm of -3, so the step is 1e-4, 12.3 steps become 13 and the text is 0.0013.
    const double step = std::pow(10.0, std::floor(std::log10(x)) - 1);
    char text[32];
    // The factor just above 1 lifts a value that already has two digits to the next step as well
    // (0.0012 gives 0.0013), so rounding errors in the division cannot make the stated width too
    // small.
    std::snprintf(text, sizeof text, "%.2g", std::ceil(x * (1 + 1e-9) / step) * step);
    return text;
}

}  // namespace

// The widths are rounded up because a strip stated too narrow would leave out inputs where the
// outputs may differ.
std::vector<std::string> foot_strips(const ParameterSet& row) {
    return {"fuzzylite takes numbers within 1e-6 as equal and leaves out a rule of a degree within",
            "1e-6 of 0: within " + up_two_digits(foot_strip(row, Group::error)) + " rad of the error's outer feet and " +
                up_two_digits(foot_strip(row, Group::rate)) + " rad/s of the rate's",
            "(where an outer set's grade is within 1e-6 of 0) it may leave out the outer set's",
            "rules, and may give another output, or NaN where the exact controller gives a number.",
            "The figures above are measured as if it compared exactly."};
}

// The numbers are plain text, not taken from the plant's constants, so a change of the plant has
// to be repeated here. The lag settles where 500 M = 100 u: M = 2 ends at 10 N.
std::vector<std::string> wiring() {
    return {
        "Wiring, every 0.01 s:",
        "  error (rad)  = 0 - measured pole angle (0 is upright)",
        "  rate (rad/s) = (error - previous error) / 0.01, the previous error 0 at the first step",
        "  output: a plain number M; the actuator makes the force u on the cart (N) by the",
        "  first-order lag du/dt = 500 M - 100 u (settling at 5 M within one step's time",
        "  constant, 0.01 s); a positive force drives the angle towards negative values. The",
        "  nominal run starts upright at rest with u = -100 N and lasts 200 steps.",
    };
}

// An empty line gets no space after the mark, which avoids trailing blanks: "a" and "" with mark
// "#" give "# a" and "#", each ended by a newline.
std::string commented(const std::vector<std::string>& lines, const std::string& mark) {
    std::string text;
    for (const std::string& line : lines) {
        text += line.empty() ? mark + "\n" : mark + " " + line + "\n";
    }
    return text;
}

std::string triangle_values(const std::array<double, 3>& t, const char* separator) {
    return number(t[0]) + separator + number(t[1]) + separator + number(t[2]);
}

// The list must hold at least three points; their second members are ignored.
std::array<double, 3> inner_triangle(const InterchangeForm::Points& points) {
    return {points[0].first, points[1].first, points[2].first};
}

}  // namespace fuzzytune::interchange
