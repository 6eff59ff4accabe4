// The FCL export (--export-fcl): the controller in the Fuzzy Control Language of IEC 61131-7,
// whose readers integrate the centroid at their default resolution.
#include "fuzzy/RuleBase.hpp"
#include "io/export/ExportFormat.hpp"
#include "io/export/InterchangeText.hpp"

namespace fuzzytune {

namespace {
using interchange::kSetNames;
using interchange::number;

std::string points_fcl(const InterchangeForm::Points& points) {
    std::string text;
    for (const auto& [x, y] : points) {
        text += (text.empty() ? "(" : " (") + number(x) + ", " + number(y) + ")";
    }
    return text;
}

std::string fcl(const ControllerDocument& document) {
    const InterchangeForm form = interchange_form(document.row, kDefaultResolution);
    const InterchangeDeviation deviation = interchange_deviation(document.row, form);
    std::vector<std::string> lines = interchange::header(
        document, form, deviation,
        "with the centroid at the reader's default of " + std::to_string(form.resolution) + " points");
    lines.push_back("");
    lines.push_back("ACCU UnboundedSum is the plain sum; the normalised sum of IEC 61131-7 (NSUM) has");
    lines.push_back("the same centroid, where a reader normalises the whole sum by its largest value.");
    std::string text = interchange::commented(lines, "//");
    text += "FUNCTION_BLOCK fuzzytune\n\nVAR_INPUT\n  error : REAL;\n  rate : REAL;\nEND_VAR\n\n"
            "VAR_OUTPUT\n  output : REAL;\nEND_VAR\n";
    const auto input = [&](const char* name, const auto& sets, std::pair<double, double> range) {
        text += std::string("\nFUZZIFY ") + name + "\n  RANGE := (" + number(range.first) + " .. " +
                number(range.second) + ");\n";
        for (int k = 0; k < kSetCount; ++k) {
            text += std::string("  TERM ") + kSetNames[k] + " := " + points_fcl(sets[k]) + ";\n";
        }
        text += "END_FUZZIFY\n";
    };
    input("error", form.error, form.error_range);
    input("rate", form.rate, form.rate_range);
    text += "\nDEFUZZIFY output\n  RANGE := (" + number(form.output_range.first) + " .. " +
            number(form.output_range.second) + ");\n";
    for (int k = 0; k < kSetCount; ++k) {
        const auto& t = form.output[k];
        text += std::string("  TERM ") + kSetNames[k] + " := " + points_fcl({{t[0], 0}, {t[1], 1}, {t[2], 0}}) + ";\n";
    }
    text += "  METHOD : COG;\n  ACCU : UnboundedSum;\n  DEFAULT := nan;\nEND_DEFUZZIFY\n\n"
            "RULEBLOCK rules\n  AND : MIN;\n  ACT : MIN;\n";
    int n = 0;
    for (int i = 0; i < kSetCount; ++i) {
        for (int j = 0; j < kSetCount; ++j) {
            text += "  RULE " + std::to_string(++n) + " : if error is " + kSetNames[i] + " and rate is " +
                    kSetNames[j] + " then output is " + kSetNames[Rule[i][j]] + ";\n";
        }
    }
    text += "END_RULEBLOCK\n\nEND_FUNCTION_BLOCK\n";
    return text;
}
}  // namespace

extern const ExportFormat kFclExport = {
    "FCL", "--export-fcl", /*exact=*/false, /*checked_first=*/true, "would not read back", fcl,
    "[--export-fcl FILE]", "the same in FCL (IEC 61131-7), with its deviation"};

}  // namespace fuzzytune
