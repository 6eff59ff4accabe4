// The FLL export (--export-fll): the controller in the language of the fuzzy-logic library,
// which states the centroid's resolution (kFllResolution).
#include "fuzzy/RuleBase.hpp"
#include "io/export/ExportFormat.hpp"
#include "io/export/InterchangeText.hpp"

namespace fuzzytune {

namespace {
using interchange::kSetNames;
using interchange::number;
using interchange::triangle_values;

std::string points_fll(const InterchangeForm::Points& points) {
    std::string text;
    for (const auto& [x, y] : points) {
        text += " " + number(x) + " " + number(y);
    }
    return text;
}

bool is_outer(int k) { return k == 0 || k == kSetCount - 1; }

std::string fll(const ControllerDocument& document) {
    const InterchangeForm form = interchange_form(document.row, kFllResolution);
    const InterchangeDeviation deviation = interchange_deviation(document.row, form);
    std::string text = interchange::commented(
        interchange::header(document, form, deviation,
                            "with the centroid at its " + std::to_string(form.resolution) + " points"),
        "#");
    text += "Engine: fuzzytune\n";
    const auto input = [&](const char* name, const auto& sets, std::pair<double, double> range) {
        text += std::string("InputVariable: ") + name + "\n  enabled: true\n  range: " + number(range.first) + " " +
                number(range.second) + "\n  lock-range: false\n";
        for (int k = 0; k < kSetCount; ++k) {
            text += std::string("  term: ") + kSetNames[k] +
                    (is_outer(k) ? " Discrete" + points_fll(sets[k])
                                 : " Triangle " + triangle_values(interchange::inner_triangle(sets[k]), " ")) +
                    "\n";
        }
    };
    input("error", form.error, form.error_range);
    input("rate", form.rate, form.rate_range);
    text += "OutputVariable: output\n  enabled: true\n  range: " + number(form.output_range.first) + " " +
            number(form.output_range.second) + "\n  lock-range: false\n  aggregation: UnboundedSum\n" +
            "  defuzzifier: Centroid " + std::to_string(form.resolution) +
            "\n  default: nan\n  lock-previous: false\n";
    for (int k = 0; k < kSetCount; ++k) {
        text += std::string("  term: ") + kSetNames[k] + " Triangle " + triangle_values(form.output[k], " ") + "\n";
    }
    text += "RuleBlock: rules\n  enabled: true\n  conjunction: Minimum\n  disjunction: none\n"
            "  implication: Minimum\n  activation: General\n";
    for (int i = 0; i < kSetCount; ++i) {
        for (int j = 0; j < kSetCount; ++j) {
            text += std::string("  rule: if error is ") + kSetNames[i] + " and rate is " + kSetNames[j] +
                    " then output is " + kSetNames[Rule[i][j]] + "\n";
        }
    }
    return text;
}
}  // namespace

extern const ExportFormat kFllExport = {
    "FLL", "--export-fll", /*exact=*/false, /*checked_first=*/true, "would not read back", fll, nullptr,
    "\n[--export-fll FILE]",
    "the same in the fuzzy-logic library language FLL, with the measured\n"
    "deviation from the exact controller in a comment"};

}  // namespace fuzzytune
