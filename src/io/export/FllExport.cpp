// The FLL export (--export-fll): the controller in the language of the fuzzy-logic library,
// which states the centroid's resolution (kFllResolution); a Takagi-Sugeno structure (sugeno,
// pd, with force=own too) in that library's Takagi-Sugeno form.
#include "fuzzy/RuleBase.hpp"
#include "io/export/ExportFormat.hpp"
#include "io/export/InterchangeStructure.hpp"
#include "io/export/InterchangeSugeno.hpp"
#include "io/export/InterchangeText.hpp"

namespace fuzzytune {

namespace {
using interchange::kSetNames;
using interchange::number;
using interchange::triangle_values;

// Writes x and grade by turns, in the order of the list. The order matters: two points with the
// same x state a step, and swapping them would turn the step round.
std::string points_fll(const InterchangeForm::Points& points) {
    std::string text;
    for (const auto& [x, y] : points) {
        text += " " + number(x) + " " + number(y);
    }
    return text;
}

// The outer sets have a fourth point for the step at their foot, which a triangle cannot state, so
// they are written as point lists.
bool is_outer(int k) { return k == 0 || k == kSetCount - 1; }

// A Takagi-Sugeno structure: its sets as trapezoids held at 1 to infinity and triangles, the
// rules' outputs constants or linear terms (coefficients on the inputs in order, then the
// constant), weighted average.
std::string sugeno_fll(const ControllerDocument& document) {
    // The FIS export passes true here because its toolkit takes only strictly ascending sets; this
    // language needs no such change.
    const SugenoForm form = sugeno_form(document, false);
    const SugenoDeviation deviation = sugeno_deviation(document, form, kReaderTolerance);
    std::string text = interchange::commented(sugeno_header(document, form, deviation), "#");
    text += "Engine: fuzzytune\n";
    using Shape = SugenoForm::Set::Shape;
    for (const SugenoForm::Input& input : form.inputs) {
        text += std::string("InputVariable: ") + input.name + "\n  enabled: true\n  range: " + number(input.range.first) +
                " " + number(input.range.second) + "\n  lock-range: false\n";
        for (std::size_t k = 0; k < input.sets.size(); ++k) {
            const SugenoForm::Set& s = input.sets[k];
            // A falling set is 1 up to a and 0 from b on, a rising one 0 up to a and 1 from b on;
            // the infinite corners hold the 1 outwards without an end. A set that is 1 everywhere
            // needs no corners and becomes a constant.
            text += "  term: " + std::string(s.shape == Shape::all ? "all" : kSetNames[k]) +
                    (s.shape == Shape::all       ? " Constant 1"
                     : s.shape == Shape::falling ? " Trapezoid -inf -inf " + number(s.a) + " " + number(s.b)
                     : s.shape == Shape::rising  ? " Trapezoid " + number(s.a) + " " + number(s.b) + " inf inf"
                                                 : " Triangle " + triangle_values({s.a, s.b, s.c}, " ")) +
                    "\n";
        }
    }
    // The output has no bounds, and when no rule fires it is not a number rather than the previous
    // value.
    text += "OutputVariable: output\n  enabled: true\n  range: -inf inf\n  lock-range: false\n  aggregation: none\n"
            "  defuzzifier: WeightedAverage TakagiSugeno\n  default: nan\n  lock-previous: false\n";
    // Each rule gets an output term of its own. The rule block below finds it by the same name, so
    // both loops must pass the same index r to sugeno_term_name.
    for (std::size_t r = 0; r < form.rules.size(); ++r) {
        const SugenoForm::Rule& rule = form.rules[r];
        text += "  term: " + sugeno_term_name(static_cast<int>(r), form);
        if (form.linear) {
            text += " Linear";
            // The coefficients stand in the order of the input variables written above, with the
            // constant last; changing either order alone would pair coefficients with the wrong
            // inputs.
            for (double c : rule.output) {
                text += " " + number(c);
            }
        } else {
            text += " Constant " + number(rule.output.back());
        }
        text += "\n";
    }
    // A rule's weight is the product of its grades, as the FIS file's 'prod' states it too.
    text += "RuleBlock: rules\n  enabled: true\n  conjunction: AlgebraicProduct\n  disjunction: none\n"
            "  implication: none\n  activation: General\n";
    for (std::size_t r = 0; r < form.rules.size(); ++r) {
        const SugenoForm::Rule& rule = form.rules[r];
        // With a single set on the first input, error and rate both have just the term `all`, so
        // the rule's set numbers are not used for names. The variable names are spelled out in the
        // rule text and must equal the names in form.inputs.
        const bool all = form.inputs[0].sets.size() == 1;
        text += std::string("  rule: if error is ") + (all ? "all" : kSetNames[rule.error_set]) + " and rate is " +
                (all ? "all" : kSetNames[rule.rate_set]) + (form.inputs.size() > 2 ? " and estimate is all" : "") +
                " then output is " + sugeno_term_name(static_cast<int>(r), form) + "\n";
    }
    return text;
}

std::string fll(const ControllerDocument& document) {
    if (interchange_shape(*document.structure) != InterchangeShape::mamdani) {
        return sugeno_fll(document);
    }
    // Two rows are in play: `row` holds the breakpoints as the file states them, while
    // document.row with its kind defines the exact controller. The deviation is measured between
    // the two, so they must not be swapped.
    const ParameterSet row = mamdani_row(document);
    const InterchangeForm form = interchange_form(row, kFllResolution);
    const InterchangeDeviation deviation = interchange_deviation(document.row, document.structure->kind(), form);
    std::vector<std::string> lines = interchange::header(
        document, form, deviation, "with the centroid at its " + std::to_string(form.resolution) + " points");
    // The fine centroid makes each input slow: fewer random inputs than the other files take.
    const ControllerKind kind = document.structure->kind();
    lines.push_back(interchange::sampled_line(kFllDeviationSample,
                                              sampled_difference(document.row, form, kFllDeviationSample, kind)));
    // document.row drives the exact controller here, and `row` places the outer feet by which the
    // samples are drawn.
    const std::vector<std::string> feet = interchange::foot_sampled_lines(
        kFllDeviationSample, foot_sampled_difference(document.row, row, form, kFllDeviationSample, kind));
    lines.insert(lines.end(), feet.begin(), feet.end());
    lines.push_back("");
    for (const auto& part : {interchange::sample_note(), interchange::foot_strips(row)}) {
        lines.insert(lines.end(), part.begin(), part.end());
    }
    std::string text = interchange::commented(lines, "#");
    text += "Engine: fuzzytune\n";
    const auto input = [&](const char* name, const auto& sets, std::pair<double, double> range) {
        text += std::string("InputVariable: ") + name + "\n  enabled: true\n  range: " + number(range.first) + " " +
                number(range.second) + "\n  lock-range: false\n";
        for (int k = 0; k < kSetCount; ++k) {
            // Outer sets keep their step: with first breakpoints -3, -2 and -1, set 0 is the
            // points (-3, 1), (-3, 0), (-2, 1), (-1, 0), and the reader holds the end grade 1 to
            // the left of -3.
            text += std::string("  term: ") + kSetNames[k] +
                    (is_outer(k) ? " Discrete" + points_fll(sets[k])
                                 : " Triangle " + triangle_values(interchange::inner_triangle(sets[k]), " ")) +
                    "\n";
        }
    };
    input("error", form.error, form.error_range);
    input("rate", form.rate, form.rate_range);
    // The range and the number of points must be those of `form`, as interchange_output derives
    // its integration step from both; otherwise the deviation in the header would describe another
    // file. The unbounded sum and the nan default match that function too.
    text += "OutputVariable: output\n  enabled: true\n  range: " + number(form.output_range.first) + " " +
            number(form.output_range.second) + "\n  lock-range: false\n  aggregation: UnboundedSum\n" +
            "  defuzzifier: Centroid " + std::to_string(form.resolution) +
            "\n  default: nan\n  lock-previous: false\n";
    for (int k = 0; k < kSetCount; ++k) {
        text += std::string("  term: ") + kSetNames[k] + " Triangle " + triangle_values(form.output[k], " ") + "\n";
    }
    // Minimum for both conjunction and implication corresponds to the two std::min calls in
    // interchange_output.
    text += "RuleBlock: rules\n  enabled: true\n  conjunction: Minimum\n  disjunction: none\n"
            "  implication: Minimum\n  activation: General\n";
    // The first index of Rule is the error set and the second the rate set, as in
    // interchange_output.
    for (int i = 0; i < kSetCount; ++i) {
        for (int j = 0; j < kSetCount; ++j) {
            text += std::string("  rule: if error is ") + kSetNames[i] + " and rate is " + kSetNames[j] +
                    " then output is " + kSetNames[Rule[i][j]] + "\n";
        }
    }
    return text;
}
}  // namespace

// A const at namespace scope is local to its source file unless declared extern.
extern const ExportFormat kFllExport = {
    "FLL", "--export-fll", /*exact=*/false, /*checked_first=*/true, "would not read back", fll, nullptr,
    "\n[--export-fll FILE]",
    "the same in the fuzzy-logic library language FLL, with the measured\n"
    "deviation from the exact controller in a comment",
    /*linear_structures=*/false, nullptr, interchange_refusal};

}  // namespace fuzzytune
