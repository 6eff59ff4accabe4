/*
 * Turns a controller document into the text of a fuzzy-logic file in one of three formats and puts
 * it on disk. Each format's writer first derives an interchange form from the document's row and
 * measures its deviation from the exact controller, then prints a top comment, the two inputs, the
 * output sets and the rules from that same form, so the stated deviation and the printed sets
 * belong together. The writing entry point checks the document before any text is built, and the
 * text is complete in memory before the file is replaced. No state is kept between calls.
 */
#include "io/controller/InterchangeExport.hpp"

#include <cmath>
#include <vector>

#include "base/Failure.hpp"
#include "base/FixedFormat.hpp"
#include "base/ShortestFormat.hpp"
#include "fuzzy/RuleBase.hpp"
#include "io/controller/InterchangeForm.hpp"
#include "io/files/ReplaceFile.hpp"

namespace fuzzytune {

namespace {
// Indexed by set number, the same order as the form's sets and the entries of Rule. Terms and
// rules both take their names from here, so they agree; the two "_beyond" names in fis are spelled
// out there and must be changed along with these.
const char* const kSetNames[kSetCount] = {"NB", "NS", "Z", "PS", "PB"};

// Spelling of every double in the exports except the header's cost, which goes through
// format_fixed.
std::string num(double v) { return format_shortest(v); }

// For the header's prose only; each format spells its own ranges: "lo hi" in FLL, "[lo hi]" in
// FIS, "(lo .. hi)" in FCL.
std::string range_text(std::pair<double, double> range) {
    return "[" + num(range.first) + ", " + num(range.second) + "]";
}

// The top comment, one line a string, without the format's comment marks.
std::vector<std::string> header(const ControllerDocument& document, const InterchangeForm& form,
                                const InterchangeDeviation& deviation, const std::string& resolution_note) {
    const std::string unknown = "not recorded";
    // Signed: above 0 when the exported form costs more than the exact controller. With costs of 2
    // exact and 2.5 for the form, the header states 0.5 and, relative to the exact cost, 0.25.
    const double difference = deviation.form_cost - deviation.exact_cost;
    return {
        "Fuzzy pendulum controller exported by fuzzytune.",
        "cost " + format_fixed(document.row[kCostSlot]) + ", seed " +
            (document.seed ? std::to_string(*document.seed) : unknown) + ", generation " +
            (document.generation ? std::to_string(*document.generation) : unknown),
        "",
        "Wiring, every 0.01 s:",
        "  error (rad)  = 0 - measured pole angle (0 is upright)",
        "  rate (rad/s) = (error - previous error) / 0.01, the previous error 0 at the first step",
        "  output: a plain number M; the actuator makes the force u on the cart (N) by the",
        "  first-order lag du/dt = 500 M - 100 u (settling at 5 M within one step's time",
        "  constant, 0.01 s); a positive force drives the angle towards negative values. The",
        "  nominal run starts upright at rest with u = -100 N and lasts 200 steps.",
        "",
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
            num(deviation.largest_output_difference),
        "    (error " + range_text(form.error_range) + " rad, rate " + range_text(form.rate_range) + " rad/s)",
        "  cost of the nominal run: exact " + num(deviation.exact_cost) + ", this file " + num(deviation.form_cost),
        "  cost difference: " + num(difference) + " (relative " + num(difference / deviation.exact_cost) + ")",
    };
}

// Puts the format's comment mark before each line: "#" for FLL, "%" for FIS, "//" for FCL. An
// empty line becomes the bare mark, with no trailing space.
std::string commented(const std::vector<std::string>& lines, const std::string& mark) {
    std::string text;
    for (const std::string& line : lines) {
        text += line.empty() ? mark + "\n" : mark + " " + line + "\n";
    }
    return text;
}

// Flat list with a space before every number, " x0 y0 x1 y1", so it can follow the word Discrete
// directly.
std::string points_fll(const InterchangeForm::Points& points) {
    std::string text;
    for (const auto& [x, y] : points) {
        text += " " + num(x) + " " + num(y);
    }
    return text;
}

// Pairs as "(x0, y0) (x1, y1)"; the first has no space before it because the callers already end
// in ":= ".
std::string points_fcl(const InterchangeForm::Points& points) {
    std::string text;
    for (const auto& [x, y] : points) {
        text += (text.empty() ? "(" : " (") + num(x) + ", " + num(y) + ")";
    }
    return text;
}

// The first and last sets, which stay at 1 beyond their outer foot; a plain triangle would fall to
// 0 there.
bool is_outer(int k) { return k == 0 || k == kSetCount - 1; }

std::string triangle_values(const std::array<double, 3>& t, const char* separator) {
    return num(t[0]) + separator + num(t[1]) + separator + num(t[2]);
}

// Takes the x values of the first three points as foot, peak and foot and drops the grades. It
// needs at least three points and ignores further ones, which fis relies on for the last set.
std::array<double, 3> inner_triangle(const InterchangeForm::Points& points) {
    return {points[0].first, points[1].first, points[2].first};
}

std::string fll(const ControllerDocument& document) {
    // The resolution used here is also the one written on the Centroid line below, so a reader
    // evaluates the file at the number of points the header names.
    const InterchangeForm form = interchange_form(document.row, kFllResolution);
    const InterchangeDeviation deviation = interchange_deviation(document.row, form);
    std::string text = commented(header(document, form, deviation,
                                        "with the centroid at its " + std::to_string(form.resolution) + " points"),
                                 "#");
    text += "Engine: fuzzytune\n";
    // Appends to the captured text, so the order of the calls is the order of the variables in the
    // file.
    const auto input = [&](const char* name, const auto& sets, std::pair<double, double> range) {
        text += std::string("InputVariable: ") + name + "\n  enabled: true\n  range: " + num(range.first) + " " +
                num(range.second) + "\n  lock-range: false\n";
        for (int k = 0; k < kSetCount; ++k) {
            // Outer sets are written point by point as Discrete to keep the step at the foot; the
            // inner three fit Triangle.
            text += std::string("  term: ") + kSetNames[k] +
                    (is_outer(k) ? " Discrete" + points_fll(sets[k])
                                 : " Triangle " + triangle_values(inner_triangle(sets[k]), " ")) +
                    "\n";
        }
    };
    input("error", form.error, form.error_range);
    input("rate", form.rate, form.rate_range);
    // UnboundedSum adds the cut triangles without clipping at 1, which the equality with the
    // weighted average depends on. Where no rule fires the output is nan, and with lock-previous
    // false the last output is not held instead.
    text += "OutputVariable: output\n  enabled: true\n  range: " + num(form.output_range.first) + " " +
            num(form.output_range.second) + "\n  lock-range: false\n  aggregation: UnboundedSum\n" +
            "  defuzzifier: Centroid " + std::to_string(form.resolution) +
            "\n  default: nan\n  lock-previous: false\n";
    for (int k = 0; k < kSetCount; ++k) {
        text += std::string("  term: ") + kSetNames[k] + " Triangle " + triangle_values(form.output[k], " ") + "\n";
    }
    text += "RuleBlock: rules\n  enabled: true\n  conjunction: Minimum\n  disjunction: none\n"
            "  implication: Minimum\n  activation: General\n";
    // Row i is the error's set and column j the rate's; exchanging them would transpose the rule
    // base. Five sets each give 25 rules.
    for (int i = 0; i < kSetCount; ++i) {
        for (int j = 0; j < kSetCount; ++j) {
            text += std::string("  rule: if error is ") + kSetNames[i] + " and rate is " + kSetNames[j] +
                    " then output is " + kSetNames[Rule[i][j]] + "\n";
        }
    }
    return text;
}

// The format has no set that is 1 beyond a foot and steps there, so each outer set is two
// membership functions, the triangle and a trapezoid held at 1 beyond the foot, each in its
// own copy of the set's rules. Where one is above 0 the other is 0, so the sum is the same.
std::string fis(const ControllerDocument& document) {
    // This file carries no number of centroid points, so the form is made at the reader's default
    // and the header says so.
    const InterchangeForm form = interchange_form(document.row, kDefaultResolution);
    const InterchangeDeviation deviation = interchange_deviation(document.row, form);
    std::string text = commented(
        header(document, form, deviation,
               "with the centroid at the reader's default of " + std::to_string(form.resolution) + " points"),
        "%");
    // Membership functions of an input: the held part of set 0, sets 0 ... 4, the held part
    // of set 4; `owner` gives each one's set.
    const int owner[kSetCount + 2] = {0, 0, 1, 2, 3, 4, 4};
    // Collected before the [System] section is written, because NumRules there needs the count: 7
    // x 7 = 49 functions' pairs, against 25 pairs of sets.
    std::vector<std::string> rules;
    for (int a = 0; a < kSetCount + 2; ++a) {
        for (int b = 0; b < kSetCount + 2; ++b) {
            // The format counts from 1, hence the + 1 on all three numbers. For a = 0 and b = 2
            // the owners are sets 0 and 1, so the line starts "1 3, " and names output Rule[0][1]
            // + 1. The weight is 1 and the final 1 means "and".
            rules.push_back(std::to_string(a + 1) + " " + std::to_string(b + 1) + ", " +
                            std::to_string(Rule[owner[a]][owner[b]] + 1) + " (1) : 1");
        }
    }
    text += "[System]\nName='fuzzytune'\nType='mamdani'\nNumInputs=2\nNumOutputs=1\nNumRules=" +
            std::to_string(rules.size()) +
            "\nAndMethod='min'\nOrMethod='max'\nImpMethod='min'\nAggMethod='sum'\nDefuzzMethod='centroid'\n";
    const auto input = [&](int index, const char* name, const auto& sets, std::pair<double, double> range) {
        text += "\n[Input" + std::to_string(index) + "]\nName='" + name + "'\nRange=[" + num(range.first) + " " +
                num(range.second) + "]\nNumMFs=" + std::to_string(kSetCount + 2) + "\n";
        // The outer feet: the first point of the first set and the last point of the last set. The
        // held parts end and begin exactly there.
        const double left = sets[0][0].first;
        const double right = sets[kSetCount - 1].back().first;
        text += "MF1='NB_beyond':'trapmf',[-inf -inf " + num(left) + " " + num(left) + "]\n";
        // The five triangles become MF2 ... MF6, between the fixed MF1 and MF7, matching the order
        // of owner; moving one without the other would attach rules to wrong sets.
        for (int k = 0; k < kSetCount; ++k) {
            const InterchangeForm::Points& p = sets[k];
            // Set 0 starts with the point of its held part, so its triangle begins at the second
            // point. The last set has that point at its end, where inner_triangle leaves it out.
            const std::array<double, 3> t = k == 0 ? inner_triangle({p.begin() + 1, p.end()}) : inner_triangle(p);
            text += "MF" + std::to_string(k + 2) + "='" + kSetNames[k] + "':'trimf',[" + triangle_values(t, " ") + "]\n";
        }
        text += "MF7='PB_beyond':'trapmf',[" + num(right) + " " + num(right) + " inf inf]\n";
    };
    // The index must match the column in the rule lines: error is their first number, rate the
    // second.
    input(1, "error", form.error, form.error_range);
    input(2, "rate", form.rate, form.rate_range);
    text += "\n[Output1]\nName='output'\nRange=[" + num(form.output_range.first) + " " +
            num(form.output_range.second) + "]\nNumMFs=" + std::to_string(kSetCount) + "\n";
    for (int k = 0; k < kSetCount; ++k) {
        text += "MF" + std::to_string(k + 1) + "='" + kSetNames[k] + "':'trimf',[" +
                triangle_values(form.output[k], " ") + "]\n";
    }
    text += "\n[Rules]\n";
    for (const std::string& rule : rules) {
        text += rule + "\n";
    }
    return text;
}

std::string fcl(const ControllerDocument& document) {
    const InterchangeForm form = interchange_form(document.row, kDefaultResolution);
    const InterchangeDeviation deviation = interchange_deviation(document.row, form);
    // Kept as a list and not yet marked, so that the note on ACCU can join the same top comment.
    std::vector<std::string> lines =
        header(document, form, deviation,
               "with the centroid at the reader's default of " + std::to_string(form.resolution) + " points");
    lines.push_back("");
    lines.push_back("ACCU UnboundedSum is the plain sum; the normalised sum of IEC 61131-7 (NSUM) has");
    lines.push_back("the same centroid, where a reader normalises the whole sum by its largest value.");
    std::string text = commented(lines, "//");
    text += "FUNCTION_BLOCK fuzzytune\n\nVAR_INPUT\n  error : REAL;\n  rate : REAL;\nEND_VAR\n\n"
            "VAR_OUTPUT\n  output : REAL;\nEND_VAR\n";
    const auto input = [&](const char* name, const auto& sets, std::pair<double, double> range) {
        text += std::string("\nFUZZIFY ") + name + "\n  RANGE := (" + num(range.first) + " .. " + num(range.second) +
                ");\n";
        for (int k = 0; k < kSetCount; ++k) {
            // Terms here are point lists, so the outer sets keep their step and need no second
            // membership function as in fis.
            text += std::string("  TERM ") + kSetNames[k] + " := " + points_fcl(sets[k]) + ";\n";
        }
        text += "END_FUZZIFY\n";
    };
    input("error", form.error, form.error_range);
    input("rate", form.rate, form.rate_range);
    text += "\nDEFUZZIFY output\n  RANGE := (" + num(form.output_range.first) + " .. " +
            num(form.output_range.second) + ");\n";
    for (int k = 0; k < kSetCount; ++k) {
        const auto& t = form.output[k];
        // The output form holds only x values; the grades 0, 1, 0 are supplied here.
        text += std::string("  TERM ") + kSetNames[k] + " := " + points_fcl({{t[0], 0}, {t[1], 1}, {t[2], 0}}) + ";\n";
    }
    text += "  METHOD : COG;\n  ACCU : UnboundedSum;\n  DEFAULT := nan;\nEND_DEFUZZIFY\n\n"
            "RULEBLOCK rules\n  AND : MIN;\n  ACT : MIN;\n";
    int n = 0;
    for (int i = 0; i < kSetCount; ++i) {
        for (int j = 0; j < kSetCount; ++j) {
            // Rules are numbered from 1 in row order: i = 1, j = 2 gives rule 1 * 5 + 2 + 1 = 8.
            text += "  RULE " + std::to_string(++n) + " : if error is " + kSetNames[i] + " and rate is " +
                    kSetNames[j] + " then output is " + kSetNames[Rule[i][j]] + ";\n";
        }
    }
    text += "END_RULEBLOCK\n\nEND_FUNCTION_BLOCK\n";
    return text;
}
}  // namespace

// The switch has no default, so a compiler can warn when an enumerator is added but not handled;
// fcl leaves through the final return, which also gives the function a value on every path.
const char* format_name(InterchangeFormat format) {
    switch (format) {
    case InterchangeFormat::fll:
        return "FLL";
    case InterchangeFormat::fis:
        return "FIS";
    case InterchangeFormat::fcl:
        break;
    }
    return "FCL";
}

std::string controller_interchange(const ControllerDocument& document, InterchangeFormat format) {
    switch (format) {
    case InterchangeFormat::fll:
        return fll(document);
    case InterchangeFormat::fis:
        return fis(document);
    case InterchangeFormat::fcl:
        break;
    }
    return fcl(document);
}

void write_controller_interchange(const std::string& path, const ControllerDocument& document,
                                  InterchangeFormat format) {
    const std::string what = std::string(format_name(format)) + " export";
    // Checked before anything is generated, so a document that would not read back leaves an
    // existing file at the path untouched.
    if (const std::string fault = controller_fault(document); !fault.empty()) {
        throw Failure(kExitIo, what + ": cannot write '" + path + "': the controller would not read back: " + fault);
    }
    // A failure comes back as a value and is thrown with the format's name added as context.
    if (const MaybeFailure failure = replace_file(path, controller_interchange(document, format))) {
        throw failure->within(what);
    }
}

}  // namespace fuzzytune
