/*
 * Lays out one generation's console text: a line of costs, then three groups of values from the
 * best row, each under its heading.
 */
#include "tuner/Report.hpp"

#include "plant/FixedFormat.hpp"

namespace fuzzytune {

namespace {
// The group brings its own line break in front and puts none behind, so the caller adds just the
// heading before it.
void append_group(std::string& text, const ParameterSet& row, int first) {
    text += "\n";
    for (int k = first; k < first + kGroupSize; ++k) {
        if (k != first) {
            text += "  ";
        }
        text += format_fixed(row[k]);
    }
}
}  // namespace

std::string format_report(const GenerationReport& r) {
    const ParameterSet& best = *r.best;
    std::string text = "\n";
    text += "\n Error = " + format_fixed(best[kCostSlot]);
    text += "   Iteration = " + std::to_string(r.generation);
    text += "   Error pop(1) = " + format_fixed(r.best_rerun);
    text += "     Error pop(2) = " + format_fixed(r.second_rerun);
    // Row 1's stored cost follows its re-run cost, so the two can be compared.
    text += "  ,  " + format_fixed(r.second_stored);
    text += "\n Error Membership Function :";
    append_group(text, best, kErrorSlot);
    text += "\n Derivative of Error Membership Function :";
    append_group(text, best, kRateSlot);
    text += "\n Output Membership Function :";
    append_group(text, best, kOutputSlot);
    text += "\n\n";
    return text;
}

}  // namespace fuzzytune
