/*
 * Builds the text block for one generation: the costs of the best and second rows first, then the
 * best row's parameters. The default structure gets its three groups through append_group, and the
 * front when there is one; another structure gets a named list of its parameters and returns
 * before both.
 */
#include "io/console/ReportText.hpp"

#include "base/FixedFormat.hpp"
#include "base/ShortestFormat.hpp"
#include "io/text/FrontText.hpp"

namespace fuzzytune {

namespace {
// Starts a new line itself, so the heading before it needs no line end.
void append_group(std::string& text, const ParameterSet& row, Group g) {
    text += "\n";
    const auto b = group(row, g);
    for (int k = 0; k < kGroupSize; ++k) {
        if (k != 0) {
            text += "  ";
        }
        text += format_fixed(b[k]);
    }
}
}  // namespace

std::string format_report(const GenerationRecord& r, const ControllerStructure& structure) {
    std::string text = "\n";
    text += "\n Error = " + format_fixed(r.best[kCostSlot]);
    text += "   Iteration = " + std::to_string(r.generation);
    text += "   Error pop(1) = " + format_fixed(r.best_rerun);
    text += "     Error pop(2) = " + format_fixed(r.second_rerun);
    text += "  ,  " + format_fixed(r.second[kCostSlot]);
    // Compares addresses, not contents: a copy of the default structure would be printed as a
    // named list.
    if (&structure != &default_structure()) {
        text += "\n Controller " + std::string(structure.name()) + " :";
        for (int k = 0; k < structure.parameter_count(); ++k) {
            text += "\n " + structure.parameter_name(k) + " = " + format_fixed(r.best[static_cast<std::size_t>(parameter_slot(k))]);
        }
        return text + "\n\n";
    }
    text += "\n Error Membership Function :";
    append_group(text, r.best, Group::error);
    text += "\n Derivative of Error Membership Function :";
    append_group(text, r.best, Group::rate);
    text += "\n Output Membership Function :";
    append_group(text, r.best, Group::output);
    if (r.front != nullptr) {
        // Until a first hypervolume has been recorded, 0 is shown.
        const double latest = r.front->hypervolumes().empty() ? 0.0 : r.front->hypervolumes().back();
        text += "\n Front = " + std::to_string(r.front->entries().size()) + " controllers   Hypervolume = " +
                format_shortest(latest) + "   Reference = " + reference_text(*r.front) + "   Best = the knee";
    }
    text += "\n\n";
    return text;
}

}  // namespace fuzzytune
