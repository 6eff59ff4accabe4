// The FCL exports: the controller in the Fuzzy Control Language as IEC 61131-7 has it
// (--export-fcl: the accumulation in the rule block, normalised sum, a numeric default, ranges
// only for the output), and in the dialect the fuzzy-logic library reads (--export-fcl-fuzzylite:
// the accumulation in DEFUZZIFY as its plain sum, no number as the default, the inputs'
// ranges). Their readers integrate the centroid at their default resolution.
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

enum class Dialect { iec, fuzzylite };

std::string fcl(const ControllerDocument& document, Dialect dialect) {
    const bool iec = dialect == Dialect::iec;
    const InterchangeForm form = interchange_form(document.row, kDefaultResolution);
    const InterchangeDeviation deviation = interchange_deviation(document.row, form);
    std::vector<std::string> lines = interchange::header(
        document, form, deviation,
        "with the centroid at the reader's default of " + std::to_string(form.resolution) + " points");
    lines.push_back("  largest output difference over " + std::to_string(kDeviationSample) +
                    " random inputs of those ranges: " +
                    number(sampled_difference(document.row, form, kDeviationSample)));
    lines.push_back("  (each the largest of what was measured, not a bound)");
    lines.push_back("");
    if (iec) {
        lines.push_back("ACCU NSUM, the sum normalised by its largest value, has the centroid of the plain");
        lines.push_back("sum. Where no rule fires the exact controller gives no number and this file its");
        lines.push_back("DEFAULT, 0; the figures above leave those inputs out. For the fuzzy-logic library,");
        lines.push_back("which reads its own dialect of this language, see --export-fcl-fuzzylite.");
    } else {
        lines.push_back("ACCU UnboundedSum is the plain sum; the normalised sum of IEC 61131-7 (NSUM) has");
        lines.push_back("the same centroid, where a reader normalises the whole sum by its largest value.");
    }
    std::string text = interchange::commented(lines, "//");
    text += "FUNCTION_BLOCK fuzzytune\n\nVAR_INPUT\n  error : REAL;\n  rate : REAL;\nEND_VAR\n\n"
            "VAR_OUTPUT\n  output : REAL;\nEND_VAR\n";
    const auto input = [&](const char* name, const auto& sets, std::pair<double, double> range) {
        text += std::string("\nFUZZIFY ") + name + "\n";
        if (!iec) {
            text += "  RANGE := (" + number(range.first) + " .. " + number(range.second) + ");\n";
        }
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
    text += iec ? "  METHOD : COG;\n  DEFAULT := 0;\nEND_DEFUZZIFY\n\nRULEBLOCK rules\n  AND : MIN;\n  ACT : MIN;\n"
                  "  ACCU : NSUM;\n"
                : "  METHOD : COG;\n  ACCU : UnboundedSum;\n  DEFAULT := nan;\nEND_DEFUZZIFY\n\n"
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

std::string iec_fcl(const ControllerDocument& document) { return fcl(document, Dialect::iec); }
std::string fuzzylite_fcl(const ControllerDocument& document) { return fcl(document, Dialect::fuzzylite); }
}  // namespace

// FCL's outputs are membership functions or singletons: a Takagi-Sugeno output linear in the
// inputs has no form in it.
constexpr const char* kFclLinearRefusal =
    "FCL states outputs as membership functions or singletons, not as linear functions of the inputs";

extern const ExportFormat kFclExport = {
    "FCL", "--export-fcl", /*exact=*/false, /*checked_first=*/true, "would not read back", iec_fcl, nullptr,
    "[--export-fcl FILE]", "the same in FCL as IEC 61131-7 has it, with its deviation",
    /*linear_structures=*/false, kFclLinearRefusal};

extern const ExportFormat kFuzzyliteFclExport = {
    "FCL-fuzzylite", "--export-fcl-fuzzylite", /*exact=*/false, /*checked_first=*/true, "would not read back",
    fuzzylite_fcl, nullptr, "\n[--export-fcl-fuzzylite FILE]", "the same in the FCL dialect of the fuzzy-logic library",
    /*linear_structures=*/false, kFclLinearRefusal};

}  // namespace fuzzytune
