// The FIS export (--export-fis): the controller as a .fis file of the fuzzy toolboxes, whose
// readers integrate the centroid at their default resolution: fuzzylite and the numerical
// environments' toolkit, which takes only finite, strictly ascending sets; a Takagi-Sugeno
// structure (sugeno, pd, with force=own too) as a 'sugeno' system.
#include <cmath>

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

// How far beyond the breakpoints the outer sets' held parts reach: the readers take no
// infinite edge, and numbers this large are no input a controller sees.
constexpr double kHeldTo = 1e300;
constexpr double kHeldFoot = 1e301;

// The toolkit takes triangles only with a < b < c: each repeated breakpoint moves up by the
// smallest step a double has. The exact controller grades a zero-width flank's set 0 at its
// peak and its neighbour 1 (a zero-width right flank the other way round), as the moved
// triangle does; what differs are single points.
std::array<double, 3> ascending(std::array<double, 3> t) {
    for (int i = 1; i < 3; ++i) {
        if (!(t[i] > t[i - 1])) {
            t[i] = std::nextafter(t[i - 1], INFINITY);
        }
    }
    return t;
}

// Each input set as the file states it. The format has no set that is 1 beyond a foot and
// steps there, so each outer set is two membership functions, the triangle and a trapezoid
// held at 1 from the foot outwards (to kHeldTo) that falls to 0 within one step of a double
// from the foot, each in its own copy of the set's rules. Where one is above 0 the other is
// within that step of 0, so the sum is the set's grade.
struct FisSets {
    std::array<std::array<double, 3>, kSetCount> triangle;
    std::array<double, 4> below;  // the held part of set 0
    std::array<double, 4> above;  // the held part of set 4
};

FisSets fis_sets(const InterchangeForm::Points* sets) {
    FisSets f;
    for (int k = 0; k < kSetCount; ++k) {
        const InterchangeForm::Points& p = sets[k];
        f.triangle[k] =
            ascending(k == 0 ? interchange::inner_triangle({p.begin() + 1, p.end()}) : interchange::inner_triangle(p));
    }
    const double left = f.triangle[0][0];
    const double right = f.triangle[kSetCount - 1][2];
    f.below = {-kHeldFoot, -kHeldTo, left, std::nextafter(left, INFINITY)};
    f.above = {std::nextafter(right, -INFINITY), right, kHeldTo, kHeldFoot};
    return f;
}

// The interchange form of what the file states, with the centroid as `reader` integrates it.
InterchangeForm fis_form(const ParameterSet& row, int resolution, InterchangeForm::Centroid reader) {
    InterchangeForm form = interchange_form(row, resolution);
    form.centroid = reader;
    for (auto* sets : {&form.error, &form.rate}) {
        const FisSets f = fis_sets(sets->data());
        for (int k = 0; k < kSetCount; ++k) {
            const auto& t = f.triangle[k];
            (*sets)[k] = {{t[0], 0}, {t[1], 1}, {t[2], 0}};
        }
        const auto& first = f.triangle[0];
        const auto& last = f.triangle[kSetCount - 1];
        (*sets)[0] = {{f.below[0], 0}, {f.below[1], 1}, {f.below[2], 1}, {f.below[3], 0}, {first[1], 1}, {first[2], 0}};
        (*sets)[kSetCount - 1] = {{last[0], 0}, {last[1], 1}, {f.above[0], 0},
                                  {f.above[1], 1}, {f.above[2], 1}, {f.above[3], 0}};
    }
    for (auto& t : form.output) {
        t = ascending(t);
    }
    return form;
}

std::string four(const std::array<double, 4>& v) {
    return number(v[0]) + " " + number(v[1]) + " " + number(v[2]) + " " + number(v[3]);
}

// A Takagi-Sugeno structure: strictly ascending sets as the toolkit takes them, the held
// parts to +-1e300 and the sets that are 1 everywhere as trapezoids, constant or linear
// outputs (coefficients on the inputs in order, then the constant), weighted average.
std::string sugeno_fis(const ControllerDocument& document) {
    const SugenoForm form = sugeno_form(document, true);
    const SugenoDeviation deviation = sugeno_deviation(document, form, kReaderTolerance);
    std::vector<std::string> lines = sugeno_header(document, form, deviation);
    if (form.inputs[0].sets.size() > 1) {
        lines.insert(lines.end(), {"", "Each peak a set repeats is moved up by a double's step, as the toolkit takes only",
                                   "strictly ascending sets; the figures are measured with the moved peaks."});
    }
    lines.insert(lines.end(), {"", "The sets held at 1 reach to +-1e300; the toolkit takes inputs only within the ranges."});
    std::string text = interchange::commented(lines, "%");
    double bound = 0;
    for (const SugenoForm::Input& input : form.inputs) {
        bound = std::max({bound, std::fabs(input.range.first), std::fabs(input.range.second)});
    }
    double lo = INFINITY;
    double hi = -INFINITY;
    for (const SugenoForm::Rule& rule : form.rules) {
        double reach = std::fabs(rule.output.back());
        for (std::size_t v = 0; form.linear && v + 1 < rule.output.size(); ++v) {
            reach += std::fabs(rule.output[v]) * std::max(std::fabs(form.inputs[v].range.first), std::fabs(form.inputs[v].range.second));
        }
        lo = std::min(lo, form.linear ? -reach : rule.output.back());
        hi = std::max(hi, form.linear ? reach : rule.output.back());
    }
    text += "[System]\nName='fuzzytune'\nType='sugeno'\nVersion=2.0\nNumInputs=" + std::to_string(form.inputs.size()) +
            "\nNumOutputs=1\nNumRules=" + std::to_string(form.rules.size()) +
            "\nAndMethod='prod'\nOrMethod='max'\nImpMethod='prod'\nAggMethod='sum'\nDefuzzMethod='wtaver'\n";
    using Shape = SugenoForm::Set::Shape;
    for (std::size_t v = 0; v < form.inputs.size(); ++v) {
        const SugenoForm::Input& input = form.inputs[v];
        text += "\n[Input" + std::to_string(v + 1) + "]\nName='" + input.name + "'\nRange=[" + number(input.range.first) +
                " " + number(input.range.second) + "]\nNumMFs=" + std::to_string(input.sets.size()) + "\n";
        for (std::size_t k = 0; k < input.sets.size(); ++k) {
            const SugenoForm::Set& s = input.sets[k];
            text += "MF" + std::to_string(k + 1) + "='" + (s.shape == Shape::all ? "all" : kSetNames[k]) + "':" +
                    (s.shape == Shape::all       ? "'trapmf',[" + four({-kHeldFoot, -kHeldTo, kHeldTo, kHeldFoot})
                     : s.shape == Shape::falling ? "'trapmf',[" + four({-kHeldFoot, -kHeldTo, s.a, s.b})
                     : s.shape == Shape::rising  ? "'trapmf',[" + four({s.a, s.b, kHeldTo, kHeldFoot})
                                                 : "'trimf',[" + triangle_values({s.a, s.b, s.c}, " ")) +
                    "]\n";
        }
    }
    text += "\n[Output1]\nName='output'\nRange=[" + number(lo) + " " + number(hi) + "]\nNumMFs=" +
            std::to_string(form.rules.size()) + "\n";
    for (std::size_t r = 0; r < form.rules.size(); ++r) {
        const SugenoForm::Rule& rule = form.rules[r];
        text += "MF" + std::to_string(r + 1) + "='" + sugeno_term_name(static_cast<int>(r), form) + "':";
        if (form.linear) {
            text += "'linear',[";
            for (std::size_t c = 0; c < rule.output.size(); ++c) {
                text += (c == 0 ? "" : " ") + number(rule.output[c]);
            }
            text += "]\n";
        } else {
            text += "'constant',[" + number(rule.output.back()) + "]\n";
        }
    }
    text += "\n[Rules]\n";
    for (std::size_t r = 0; r < form.rules.size(); ++r) {
        const SugenoForm::Rule& rule = form.rules[r];
        text += std::to_string(rule.error_set + 1) + " " + std::to_string(rule.rate_set + 1) +
                (form.inputs.size() > 2 ? " 1" : "") + ", " + std::to_string(r + 1) + " (1) : 1\n";
    }
    return text;
}

std::string fis(const ControllerDocument& document) {
    if (interchange_shape(*document.structure) != InterchangeShape::mamdani) {
        return sugeno_fis(document);
    }
    const ParameterSet row = mamdani_row(document);
    const ControllerKind kind = document.structure->kind();
    const InterchangeForm form = fis_form(row, kDefaultResolution, InterchangeForm::Centroid::midpoints);
    const InterchangeForm octave = fis_form(row, kDefaultResolution, InterchangeForm::Centroid::trapezoid);
    const InterchangeDeviation deviation = interchange_deviation(document.row, kind, form);
    const InterchangeDeviation octave_deviation = interchange_deviation(document.row, kind, octave);
    std::vector<std::string> lines = interchange::header(
        document, form, deviation,
        "with the centroid at fuzzylite's default of " + std::to_string(form.resolution) + " midpoints");
    const auto sampled = [&](const InterchangeForm& f) {
        lines.push_back(
            interchange::sampled_line(kDeviationSample, sampled_difference(document.row, f, kDeviationSample, kind)));
        const std::vector<std::string> feet = interchange::foot_sampled_lines(
            kDeviationSample, foot_sampled_difference(document.row, row, f, kDeviationSample, kind));
        lines.insert(lines.end(), feet.begin(), feet.end());
    };
    sampled(form);
    lines.insert(lines.end(),
                 {"",
                  "With the centroid by the trapezoid rule over " + std::to_string(octave.resolution + 1) +
                      " points (the numerical environments' default):",
                  "  largest output difference over the same grid: " +
                      number(octave_deviation.largest_output_difference)});
    sampled(octave);
    lines.insert(lines.end(), {"  cost difference: " + number(octave_deviation.form_cost - octave_deviation.exact_cost) +
                                   " (where a reader takes inputs beyond the ranges)",
                               ""});
    const std::vector<std::string> note = interchange::sample_note();
    lines.insert(lines.end(), note.begin(), note.end());
    lines.insert(lines.end(), {"The outer sets are held at 1 from their outer foot to +-1e300 and fall to 0 within a",
                               "double's step of the foot; each breakpoint a set repeats is moved up by a double's step.",
                               "Both change single points only.", ""});
    const std::vector<std::string> strips = interchange::foot_strips(row);
    lines.insert(lines.end(), strips.begin(), strips.end());
    std::string text = interchange::commented(lines, "%");
    // Membership functions of an input: the held part of set 0, sets 0 ... 4, the held part
    // of set 4; `owner` gives each one's set.
    const int owner[kSetCount + 2] = {0, 0, 1, 2, 3, 4, 4};
    std::vector<std::string> rules;
    for (int a = 0; a < kSetCount + 2; ++a) {
        for (int b = 0; b < kSetCount + 2; ++b) {
            rules.push_back(std::to_string(a + 1) + " " + std::to_string(b + 1) + ", " +
                            std::to_string(Rule[owner[a]][owner[b]] + 1) + " (1) : 1");
        }
    }
    text += "[System]\nName='fuzzytune'\nType='mamdani'\nVersion=2.0\nNumInputs=2\nNumOutputs=1\nNumRules=" +
            std::to_string(rules.size()) +
            "\nAndMethod='min'\nOrMethod='max'\nImpMethod='min'\nAggMethod='sum'\nDefuzzMethod='centroid'\n";
    const auto input = [&](int index, const char* name, const auto& sets, std::pair<double, double> range) {
        text += "\n[Input" + std::to_string(index) + "]\nName='" + name + "'\nRange=[" + number(range.first) + " " +
                number(range.second) + "]\nNumMFs=" + std::to_string(kSetCount + 2) + "\n";
        const FisSets f = fis_sets(sets.data());
        text += "MF1='NB_beyond':'trapmf',[" + four(f.below) + "]\n";
        for (int k = 0; k < kSetCount; ++k) {
            text += "MF" + std::to_string(k + 2) + "='" + kSetNames[k] + "':'trimf',[" +
                    triangle_values(f.triangle[k], " ") + "]\n";
        }
        text += "MF7='PB_beyond':'trapmf',[" + four(f.above) + "]\n";
    };
    input(1, "error", interchange_form(row, 1).error, form.error_range);
    input(2, "rate", interchange_form(row, 1).rate, form.rate_range);
    text += "\n[Output1]\nName='output'\nRange=[" + number(form.output_range.first) + " " +
            number(form.output_range.second) + "]\nNumMFs=" + std::to_string(kSetCount) + "\n";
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
}  // namespace

extern const ExportFormat kFisExport = {
    "FIS", "--export-fis", /*exact=*/false, /*checked_first=*/true, "would not read back", fis, nullptr,
    "[--export-fis FILE]", "the same as a .fis file of the fuzzy toolboxes, with its deviation",
    /*linear_structures=*/false, nullptr, interchange_refusal};

}  // namespace fuzzytune
