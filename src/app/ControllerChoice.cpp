#include "app/ControllerChoice.hpp"

#include "base/Failure.hpp"
#include "base/ShortestFormat.hpp"
#include "fuzzy/ControllerStructures.hpp"

namespace fuzzytune {

namespace {
std::string structure_names() {
    std::string names;
    for (const ControllerStructure* structure : controller_structures()) {
        names += (names.empty() ? "" : ", ") + std::string(structure->name());
    }
    return names;
}
}  // namespace

const ControllerStructure& parse_controller_choice(const std::string& text) {
    const std::size_t colon = text.find(':');
    const std::string name = text.substr(0, colon);
    const ControllerStructure* structure = find_structure(name);
    if (structure == nullptr) {
        throw Failure(kExitUsage, "option --controller " + text + ": no structure '" + name + "' (" +
                                      structure_names() + "; see --help-controller)");
    }
    if (colon != std::string::npos) {
        // No structure takes a key yet; each key is named as given.
        const std::string keys = text.substr(colon + 1);
        const std::string first = keys.substr(0, keys.find(','));
        throw Failure(kExitUsage, "option --controller " + text + ": structure " + name + " takes no key '" +
                                      first.substr(0, first.find('=')) + "'");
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
            text += "    " + std::string(g.name) + (g.count > 1 ? "[" + std::to_string(g.count) + "]" : "") +
                    "  drawn from [" + format_shortest(g.draw_minimum) + ", " + format_shortest(g.draw_maximum) + "]" +
                    (g.ascending ? ", kept ascending" : "") + "\n";
        }
    }
    return text;
}

}  // namespace fuzzytune
