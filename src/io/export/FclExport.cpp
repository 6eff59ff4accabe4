// The FCL exports: the controller in the Fuzzy Control Language as IEC 61131-7 has it
// (--export-fcl: the accumulation in the rule block, normalised sum, a numeric default, ranges
// only for the output), and in the dialect the fuzzy-logic library reads (--export-fcl-fuzzylite:
// the accumulation in DEFUZZIFY as its plain sum, no number as the default, the inputs'
// ranges). Their readers integrate the centroid at their default resolution. sugeno is written
// with singleton outputs and COGS; the linear outputs (pd, force=own) have no form in FCL.
#include "fuzzy/RuleBase.hpp"
#include "io/export/ExportFormat.hpp"
#include "io/export/InterchangeStructure.hpp"
#include "io/export/InterchangeSugeno.hpp"
#include "io/export/InterchangeText.hpp"

namespace fuzzytune {

namespace {
using interchange::kSetNames;
using interchange::number;

// Two points give "(x1, y1) (x2, y2)". The still empty text marks the first point, which gets no
// leading space.
std::string points_fcl(const InterchangeForm::Points& points) {
    std::string text;
    for (const auto& [x, y] : points) {
        text += (text.empty() ? "(" : " (") + number(x) + ", " + number(y) + ")";
    }
    return text;
}

// Selects between the two forms of the same controller. Sets and rules are written alike in both;
// the ranges of the inputs, the accumulation, the default and some header lines depend on it.
enum class Dialect { iec, fuzzylite };

// sugeno: its sets as point lists, the rules' outputs singletons, their weighted average
// (COGS), product for "and".
std::string sugeno_fcl(const ControllerDocument& document, Dialect dialect) {
    const bool iec = dialect == Dialect::iec;
    SugenoForm form = sugeno_form(document, false);
    // Must be set before the deviation is measured and the header written, as both take the form:
    // the figures then belong to the point lists that this file holds.
    form.points = true;
    const SugenoDeviation deviation = sugeno_deviation(document, form, kReaderTolerance);
    std::vector<std::string> lines = sugeno_header(document, form, deviation);
    lines.push_back("");
    lines.push_back("Each set is a point list, 1 or 0 beyond its ends; each rule's output a singleton of its");
    lines.push_back(iec ? "own, COGS their weighted average. Where no rule fires (never for a number) the DEFAULT, 0."
                        : "own, COGS their weighted average. This is the dialect of the fuzzy-logic library.");
    std::string text = interchange::commented(lines, "//");
    text += "FUNCTION_BLOCK fuzzytune\n\nVAR_INPUT\n  error : REAL;\n  rate : REAL;\nEND_VAR\n\n"
            "VAR_OUTPUT\n  output : REAL;\nEND_VAR\n";
    using Shape = SugenoForm::Set::Shape;
    for (const SugenoForm::Input& input : form.inputs) {
        text += std::string("\nFUZZIFY ") + input.name + "\n";
        if (!iec) {
            text += "  RANGE := (" + number(input.range.first) + " .. " + number(input.range.second) + ");\n";
        }
        for (std::size_t k = 0; k < input.sets.size(); ++k) {
            const SugenoForm::Set& s = input.sets[k];
            // A falling set needs two points, 1 at a and 0 at b, and a rising one the reverse;
            // only the triangle uses c. With a = -2 and b = 0 a falling set is 1 up to -2, 0.5 at
            // -1 and 0 from 0 on.
            text += std::string("  TERM ") + kSetNames[k] + " := " +
                    points_fcl(s.shape == Shape::falling  ? InterchangeForm::Points{{s.a, 1}, {s.b, 0}}
                               : s.shape == Shape::rising ? InterchangeForm::Points{{s.a, 0}, {s.b, 1}}
                                                          : InterchangeForm::Points{{s.a, 0}, {s.b, 1}, {s.c, 0}}) +
                    ";\n";
        }
        text += "END_FUZZIFY\n";
    }
    // Starting from an inverted interval, the first rule sets both ends. Outputs of -2, 0.5 and 3
    // give the range -2 .. 3. With no rules the infinities would reach the file, so the form must
    // have at least one.
    double lo = INFINITY;
    double hi = -INFINITY;
    for (const SugenoForm::Rule& rule : form.rules) {
        lo = std::min(lo, rule.output.back());
        hi = std::max(hi, rule.output.back());
    }
    text += "\nDEFUZZIFY output\n  RANGE := (" + number(lo) + " .. " + number(hi) + ");\n";
    // One output term for each rule, named from the rule's index. The rule block below asks
    // sugeno_term_name with the same index and form, which is what ties a rule to its singleton.
    for (std::size_t r = 0; r < form.rules.size(); ++r) {
        text += "  TERM " + sugeno_term_name(static_cast<int>(r), form) + " := " + number(form.rules[r].output.back()) +
                ";\n";
    }
    // Either text closes DEFUZZIFY and leaves RULEBLOCK open for the rules that follow. As each
    // rule has its own term, ACCU has no two rules to merge on one term.
    text += iec ? "  METHOD : COGS;\n  DEFAULT := 0;\nEND_DEFUZZIFY\n\nRULEBLOCK rules\n  AND : PROD;\n  ACT : PROD;\n"
                  "  ACCU : MAX;\n"
                : "  METHOD : COGS;\n  DEFAULT := nan;\nEND_DEFUZZIFY\n\nRULEBLOCK rules\n  AND : PROD;\n";
    for (std::size_t r = 0; r < form.rules.size(); ++r) {
        const SugenoForm::Rule& rule = form.rules[r];
        text += "  RULE " + std::to_string(r + 1) + " : if error is " + kSetNames[rule.error_set] + " and rate is " +
                kSetNames[rule.rate_set] + " then output is " + sugeno_term_name(static_cast<int>(r), form) + ";\n";
    }
    text += "END_RULEBLOCK\n\nEND_FUNCTION_BLOCK\n";
    return text;
}

// Treats whatever is not of the mamdani shape as sugeno, so fcl_refusal has to be asked first;
// write_export does so through export_fault.
std::string fcl(const ControllerDocument& document, Dialect dialect) {
    if (interchange_shape(*document.structure) != InterchangeShape::mamdani) {
        return sugeno_fcl(document, dialect);
    }
    const bool iec = dialect == Dialect::iec;
    // The form is built from the row mamdani_row gives, while the deviation below is measured
    // against document.row with the structure's own kind. The figures thus compare the written
    // file with the controller it came from, not with the converted row.
    const ParameterSet row = mamdani_row(document);
    const InterchangeForm form = interchange_form(row, kDefaultResolution);
    const InterchangeDeviation deviation = interchange_deviation(document.row, document.structure->kind(), form);
    std::vector<std::string> lines = interchange::header(
        document, form, deviation,
        "with the centroid at the reader's default of " + std::to_string(form.resolution) + " points");
    // A second measurement, over random inputs, made while the header is put together. It uses the
    // same row, form and kind as the one above, so the two figures describe the same pair.
    lines.push_back("  largest output difference over " + std::to_string(kDeviationSample) +
                    " random inputs of those ranges: " +
                    number(sampled_difference(document.row, form, kDeviationSample, document.structure->kind())));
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
    // Appends to `text` through the captured reference, so the order of the two calls below is the
    // order of the blocks in the file. `sets` must hold kSetCount point lists, in the order of
    // kSetNames.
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
        // The three numbers are the left foot, the peak and the right foot of a triangle: -1, 0
        // and 1 become a set that rises from 0 at -1 to 1 at 0 and is back at 0 at 1.
        text += std::string("  TERM ") + kSetNames[k] + " := " + points_fcl({{t[0], 0}, {t[1], 1}, {t[2], 0}}) + ";\n";
    }
    // ACCU stands in a different block in each dialect, so the texts are kept whole rather than
    // pieced together. Both end inside the open RULEBLOCK, which END_RULEBLOCK closes after the
    // rules.
    text += iec ? "  METHOD : COG;\n  DEFAULT := 0;\nEND_DEFUZZIFY\n\nRULEBLOCK rules\n  AND : MIN;\n  ACT : MIN;\n"
                  "  ACCU : NSUM;\n"
                : "  METHOD : COG;\n  ACCU : UnboundedSum;\n  DEFAULT := nan;\nEND_DEFUZZIFY\n\n"
                  "RULEBLOCK rules\n  AND : MIN;\n  ACT : MIN;\n";
    // Numbers the rules from 1, row by row: the rule for sets i and j gets i * kSetCount + j + 1.
    // Rule[i][j] is the index of the output set and so must lie below kSetCount. The names come
    // from the same kSetNames as the TERM lines, so each rule refers to a term that was written.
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

// ExportFormat::text takes the document alone, so these two functions fix the dialect.
std::string iec_fcl(const ControllerDocument& document) { return fcl(document, Dialect::iec); }
std::string fuzzylite_fcl(const ControllerDocument& document) { return fcl(document, Dialect::fuzzylite); }
}  // namespace

// With fcl_refusal set, writes_structure asks nothing else, and the linear_structures flag has no
// say in it. There is no fault function of its own, but as the format is not exact, export_fault
// still requires the stated ranges to have a finite width.
extern const ExportFormat kFclExport = {
    "FCL", "--export-fcl", /*exact=*/false, /*checked_first=*/true, "would not read back", iec_fcl, nullptr,
    "[--export-fcl FILE]", "the same in FCL as IEC 61131-7 has it, with its deviation",
    /*linear_structures=*/false, nullptr, fcl_refusal};

// Differs from the entry above in its names, its help texts and the dialect; the refusal is
// shared, so both accept the same structures.
extern const ExportFormat kFuzzyliteFclExport = {
    "FCL-fuzzylite", "--export-fcl-fuzzylite", /*exact=*/false, /*checked_first=*/true, "would not read back",
    fuzzylite_fcl, nullptr, "\n[--export-fcl-fuzzylite FILE]", "the same in the FCL dialect of the fuzzy-logic library",
    /*linear_structures=*/false, nullptr, fcl_refusal};

}  // namespace fuzzytune
