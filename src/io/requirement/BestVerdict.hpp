#pragma once

#include <optional>

#include "fuzzy/ParameterSet.hpp"
#include "io/scenario/TrainingPlan.hpp"
#include "plant/EachScenario.hpp"
#include "plant/NominalOutcome.hpp"
#include "plant/Requirement.hpp"

namespace fuzzytune {

// A run's last word on a row: how it did on the nominal run (the plan's force limit and band
// applied, when it scores a set) and, `with_requirements` and the plan having some, the
// verdict over the plan's set as its assessment gives it.
struct BestVerdict {
    NominalOutcome nominal;
    std::optional<Verdict> requirements;
};

// `training` may be null: the nominal run alone. The set's scenarios are shared among the
// threads of `in_parts`; the verdict is the same on every thread count.
[[nodiscard]] BestVerdict best_verdict(const ParameterSet& row, const TrainingPlan* training, bool with_requirements,
                                       const InParts& in_parts = in_one_part);

}  // namespace fuzzytune
