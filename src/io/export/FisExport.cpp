// The FIS export (--export-fis): the controller as a .fis file of the fuzzy toolboxes, whose
// readers integrate the centroid at their default resolution.
#include "fuzzy/RuleBase.hpp"
#include "io/export/ExportFormat.hpp"
#include "io/export/InterchangeText.hpp"

namespace fuzzytune {

namespace {
using interchange::kSetNames;
using interchange::number;
using interchange::triangle_values;

// The format has no set that is 1 beyond a foot and steps there, so each outer set is two
// membership functions, the triangle and a trapezoid held at 1 beyond the foot, each in its
// own copy of the set's rules. Where one is above 0 the other is 0, so the sum is the same.
std::string fis(const ControllerDocument& document) {
    const InterchangeForm form = interchange_form(document.row, kDefaultResolution);
    const InterchangeDeviation deviation = interchange_deviation(document.row, form);
    std::string text = interchange::commented(
        interchange::header(document, form, deviation,
                            "with the centroid at the reader's default of " + std::to_string(form.resolution) +
                                " points"),
        "%");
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
    text += "[System]\nName='fuzzytune'\nType='mamdani'\nNumInputs=2\nNumOutputs=1\nNumRules=" +
            std::to_string(rules.size()) +
            "\nAndMethod='min'\nOrMethod='max'\nImpMethod='min'\nAggMethod='sum'\nDefuzzMethod='centroid'\n";
    const auto input = [&](int index, const char* name, const auto& sets, std::pair<double, double> range) {
        text += "\n[Input" + std::to_string(index) + "]\nName='" + name + "'\nRange=[" + number(range.first) + " " +
                number(range.second) + "]\nNumMFs=" + std::to_string(kSetCount + 2) + "\n";
        const double left = sets[0][0].first;
        const double right = sets[kSetCount - 1].back().first;
        text += "MF1='NB_beyond':'trapmf',[-inf -inf " + number(left) + " " + number(left) + "]\n";
        for (int k = 0; k < kSetCount; ++k) {
            const InterchangeForm::Points& p = sets[k];
            const std::array<double, 3> t =
                k == 0 ? interchange::inner_triangle({p.begin() + 1, p.end()}) : interchange::inner_triangle(p);
            text += "MF" + std::to_string(k + 2) + "='" + kSetNames[k] + "':'trimf',[" + triangle_values(t, " ") +
                    "]\n";
        }
        text += "MF7='PB_beyond':'trapmf',[" + number(right) + " " + number(right) + " inf inf]\n";
    };
    input(1, "error", form.error, form.error_range);
    input(2, "rate", form.rate, form.rate_range);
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
    "FIS", "--export-fis", /*exact=*/false, /*checked_first=*/true, "would not read back", fis,
    "[--export-fis FILE]", "the same as a .fis file of the fuzzy toolboxes, with its deviation"};

}  // namespace fuzzytune
