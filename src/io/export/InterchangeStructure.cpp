/*
 * Decides which written form, if any, a controller structure gets, and turns that choice into
 * refusal texts, folded breakpoints and range checks. The refusals and the range check branch on
 * the result of interchange_shape, and an empty string from them means no objection. For a scaled
 * controller the gains are checked before mamdani_row divides by them.
 */
#include "io/export/InterchangeStructure.hpp"

#include <cmath>

#include "fuzzy/OwnForceStructure.hpp"
#include "fuzzy/structures/scaled/ScaledStructure.hpp"
#include "io/export/InterchangeRange.hpp"
#include "io/export/InterchangeSugeno.hpp"

namespace fuzzytune {

namespace {
// A force=own structure is recognised by its dynamic type and replaced by the one it wraps; others
// come back unchanged.
const ControllerStructure& plain_of(const ControllerStructure& structure) {
    const auto* own = dynamic_cast<const OwnForceStructure*>(&structure);
    return own != nullptr ? own->plain() : structure;
}

// Compares addresses, not names, so it holds only for the very object that find_structure returns.
bool is(const ControllerStructure& structure, const char* name) { return &structure == find_structure(name); }
}  // namespace

InterchangeShape interchange_shape(const ControllerStructure& structure) {
    const ControllerStructure& plain = plain_of(structure);
    if (is(plain, "pd")) {
        return InterchangeShape::linear;
    }
    if (is(plain, "sugeno")) {
        return InterchangeShape::sugeno;
    }
    // The estimate is asked of `structure`, not of `plain`, because unwrapping has already removed
    // the force=own part that rules out a Mamdani form.
    if ((is(plain, "breakpoints") || is(plain, "scaled")) && !structure.uses_estimate()) {
        return InterchangeShape::mamdani;
    }
    return InterchangeShape::none;
}

std::string interchange_refusal(const ControllerStructure& structure) {
    if (interchange_shape(structure) != InterchangeShape::none) {
        return "";
    }
    return structure.uses_estimate()
               ? "its output is a centroid of fuzzy sets, to which no rule of the format can add the linear term "
                 "- kf * estimate"
               : "the format has no form of it";
}

std::string fcl_refusal(const ControllerStructure& structure) {
    const InterchangeShape shape = interchange_shape(structure);
    // Sugeno passes only with constant outputs; force=own makes each output linear, so it gets the
    // last message, as pd does.
    if (shape == InterchangeShape::mamdani || (shape == InterchangeShape::sugeno && !structure.uses_estimate())) {
        return "";
    }
    return shape == InterchangeShape::none
               ? interchange_refusal(structure)
               : "FCL states outputs as membership functions or singletons, not as linear functions of the inputs";
}

ParameterSet mamdani_row(const ControllerDocument& document) {
    ParameterSet row = document.row;
    if (&plain_of(*document.structure) != find_structure("scaled")) {
        return row;
    }
    const int gains = parameter_slot(kScaledGainIndex);
    ParameterSet folded{};
    const double ge = row[gains];
    const double gde = row[gains + 1];
    const double ku = row[gains + 2];
    // With ge = 2 and ku = 10, an error breakpoint of 1 becomes 0.5 and an output breakpoint of 3
    // becomes 30. Slots outside the three groups and the cost stay 0.
    for (int k = 0; k < kGroupSize; ++k) {
        folded[kErrorSlot + k] = row[kErrorSlot + k] / ge;
        folded[kRateSlot + k] = row[kRateSlot + k] / gde;
        folded[kOutputSlot + k] = row[kOutputSlot + k] * ku;
    }
    folded[kCostSlot] = row[kCostSlot];
    return folded;
}

std::string interchange_range_fault(const ControllerDocument& document) {
    const InterchangeShape shape = interchange_shape(*document.structure);
    if (shape == InterchangeShape::sugeno || shape == InterchangeShape::linear) {
        return sugeno_range_fault(document);
    }
    if (&plain_of(*document.structure) == find_structure("scaled")) {
        const int gains = parameter_slot(kScaledGainIndex);
        for (int g = 0; g < kScaledGainCount; ++g) {
            // Written as a negated comparison so that a NaN gain is refused along with zero and
            // negative ones.
            if (!(document.row[gains + g] > 0)) {
                return "its gain " + document.structure->parameter_name(kScaledGainIndex + g) +
                       " is not above 0, and folded into the sets it would turn them around or away";
            }
        }
    }
    return interchange_range_fault(mamdani_row(document));
}

}  // namespace fuzzytune
