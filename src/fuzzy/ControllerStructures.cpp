/*
 * Owns one instance of each structure and lists them in a table that lives as long as the program.
 * Lookups by name, kind and place all walk or index that table, so its order is shared state: a
 * place from structure_index means the same structure in another process only if both hold the
 * same order.
 */
#include "fuzzy/ControllerStructures.hpp"

#include <stdexcept>

#include "fuzzy/BreakpointStructure.hpp"
#include "fuzzy/OwnForceStructure.hpp"
#include "fuzzy/structures/pd/PdStructure.hpp"
#include "fuzzy/structures/scaled/ScaledStructure.hpp"
#include "fuzzy/structures/sugeno/SugenoStructure.hpp"

namespace fuzzytune {

namespace {
// Each structure, and next to it the same with the own-output estimate.
template <class Plain>
struct WithOwnForce {
    Plain plain;
    // Must stay below plain: members are built in declaration order, and this constructor reads
    // plain's name, groups and parameter count. It also keeps plain's address, so a copied pair
    // would still point into the source.
    OwnForceStructure own{plain};
};
}  // namespace

const std::vector<const ControllerStructure*>& controller_structures() {
    static const WithOwnForce<BreakpointStructure> breakpoints;
    static const WithOwnForce<ScaledStructure> scaled;
    static const WithOwnForce<SugenoStructure> sugeno;
    static const WithOwnForce<PdStructure> pd;
    // Entries point into the statics above, which are therefore built first.
    static const std::vector<const ControllerStructure*> table{
        &breakpoints.plain, &breakpoints.own, &scaled.plain, &scaled.own,
        &sugeno.plain,      &sugeno.own,      &pd.plain,     &pd.own,
    };
    return table;
}

const ControllerStructure* find_structure(const std::string& name) {
    for (const ControllerStructure* structure : controller_structures()) {
        if (name == structure->name()) {
            return structure;
        }
    }
    return nullptr;
}

// Relies on the breakpoints standing first in the table.
const ControllerStructure& default_structure() { return *controller_structures().front(); }

int structure_index(const ControllerKind& kind) {
    const std::vector<const ControllerStructure*>& table = controller_structures();
    for (std::size_t i = 0; i < table.size(); ++i) {
        // Compares base, gains and estimate, so a plain structure and its own-output twin differ
        // at least in the estimate slot.
        if (table[i]->kind() == kind) {
            return static_cast<int>(i);
        }
    }
    throw std::out_of_range("a controller kind of no structure");
}

// A negative index becomes a huge unsigned one, which at() rejects with the same exception as one
// past the end.
const ControllerStructure& structure_at(int index) { return *controller_structures().at(static_cast<std::size_t>(index)); }

std::string structure_names() {
    std::string names;
    for (const ControllerStructure* structure : controller_structures()) {
        names += (names.empty() ? "" : ", ") + std::string(structure->name());
    }
    return names;
}

}  // namespace fuzzytune
