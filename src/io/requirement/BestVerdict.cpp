/*
 * Runs a row through the nominal scenario and, when asked and the plan scores a set with
 * requirements, through the plan's scenarios as well. Both runs use the same band and controller
 * kind, so their results can be compared.
 */
#include "io/requirement/BestVerdict.hpp"

#include "plant/Assessment.hpp"

namespace fuzzytune {

BestVerdict best_verdict(const ParameterSet& row, const TrainingPlan* training, bool with_requirements,
                         const InParts& in_parts) {
    const bool over_set = training != nullptr && training->scores_set();
    Scenario nominal;
    if (over_set) {
        nominal.force_limit = training->force_limit;
    }
    const double band = over_set ? training->weights.band : kDefaultBand;
    BestVerdict verdict;
    // The kind comes from any plan given, even one that scores no set, so its structure must be
    // present; the force limit and band are taken over only from a plan that does.
    const ControllerKind kind = training != nullptr ? training->structure->kind() : ControllerKind::breakpoints;
    verdict.nominal = nominal_outcome(row, nominal, band, kind);
    if (with_requirements && over_set && !training->requirements.empty()) {
        const Assessment assessment = assess(row, training->scenarios, band, in_parts, kind);
        verdict.requirements = judge(requirements_of(training->requirements), assessment.metrics);
    }
    return verdict;
}

}  // namespace fuzzytune
