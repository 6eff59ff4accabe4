/*
 * Turns the text of --controller into a reference to a row of the structure table, and prints that
 * same table as help. The parser looks the whole text up first and cuts it at the colon only when
 * that fails, so the cut serves to choose the error message. Both functions walk
 * controller_structures(), so a row added there appears in the help and, if its name has a colon,
 * in the list of rows with keys.
 */
#include "app/ControllerChoice.hpp"

#include "base/Failure.hpp"
#include "base/ShortestFormat.hpp"
#include "fuzzy/ControllerStructures.hpp"

namespace fuzzytune {

const ControllerStructure& parse_controller_choice(const std::string& text) {
    // A structure with keys is a row of the table of its own, named with them.
    if (const ControllerStructure* whole = find_structure(text)) {
        return *whole;
    }
    // Without a colon find gives npos and substr keeps the whole text, so the lookup below fails
    // again and the message quotes it in full.
    const std::size_t colon = text.find(':');
    const std::string name = text.substr(0, colon);
    const ControllerStructure* structure = find_structure(name);
    if (structure == nullptr) {
        throw Failure(kExitUsage, "option --controller " + text + ": no structure '" + name + "' (" +
                                      structure_names() + "; see --help-controller)");
    }
    // The name before the colon is known here, but the whole text is no row: the keys are at
    // fault.
    if (colon != std::string::npos) {
        std::string with_keys;
        for (const ControllerStructure* known : controller_structures()) {
            if (std::string(known->name()).find(':') != std::string::npos) {
                with_keys += (with_keys.empty() ? "" : ", ") + std::string(known->name());
            }
        }
        throw Failure(kExitUsage, "option --controller " + text + ": structure " + name + " is not built with '" +
                                      text.substr(colon + 1) + "' (with keys so far: " + with_keys + ")");
    }
    return *structure;
}

std::string controller_help() {
    std::string text = "Controller structures (--controller NAME); the first is the default:\n";
    for (const ControllerStructure* structure : controller_structures()) {
        text += "\n" + std::string(structure->name()) + ": " + structure->formula() + "\n";
        text += "  built-in GA: " +
                std::string(structure->takes_ga_operators() ? "yes" : "no (choose a library method, --method)") + "\n";
        text += "  parameters (--bounds takes a half-width a group, in this order):\n";
        for (const ParameterGroup& g : structure->groups()) {
            // A group g of 3 parameters shows as "g[3]", a single one as plain "g".
            text += "    " + std::string(g.name) + (g.count > 1 ? "[" + std::to_string(g.count) + "]" : "") +
                    "  drawn from [" + format_shortest(g.draw_minimum) + ", " + format_shortest(g.draw_maximum) + "]" +
                    (g.ascending ? ", kept ascending" : "") + "\n";
        }
    }
    return text;
}

}  // namespace fuzzytune
