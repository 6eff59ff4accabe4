#pragma once

#include <string>
#include <vector>

#include "plant/ObjectiveVector.hpp"
#include "plant/ScoreAggregate.hpp"

namespace fuzzytune {

// An objective as the engineer named it, its statistic spelled out ("effort.mean",
// "cost.cvar:0.1"), which reads back as the same objective, and its unit.
struct StatedObjective {
    std::string text;
    const char* unit = "";
    ObjectiveMeasure measure;
};

using ObjectiveList = std::vector<StatedObjective>;

// The grammar, two or three objectives separated by commas, each NAME[.STAT] with
//   NAME  cost (a scenario's score under the run's weights), effort, peak_force, residual,
//         settling_time (not settled: +infinity), iae or itae
//   STAT  mean, max, pNN (nearest rank, NN from 1 to 100) or cvar:A (0 < A <= 1); the default
//         mean, and for cost the run's aggregate (`aggregate`)
// and no objective twice. Throws Failure (exit status 2) naming `source` and the text it
// cannot read.
[[nodiscard]] ObjectiveList parse_objectives(const std::string& text, const Aggregate& aggregate,
                                             const std::string& source);

// The engine's objectives of a list, in order.
[[nodiscard]] std::vector<ObjectiveMeasure> measures_of(const ObjectiveList& list);

// The texts of a list joined by commas: reads back as the same list.
[[nodiscard]] std::string objectives_text(const ObjectiveList& list);

}  // namespace fuzzytune
