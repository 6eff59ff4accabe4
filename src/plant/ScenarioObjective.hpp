#pragma once

#include <vector>

#include "fuzzy/ControllerStructure.hpp"
#include "fuzzy/ParameterSet.hpp"
#include "plant/ObjectiveVector.hpp"
#include "plant/Requirement.hpp"
#include "plant/Scenario.hpp"
#include "plant/ScenarioScore.hpp"
#include "plant/ScoreAggregate.hpp"

namespace fuzzytune {

// A row's cost taken over a set of scenarios: each scenario's score, then their aggregate.
struct ScenarioObjective {
    std::vector<Scenario> scenarios;  // at least one, each accepted by scenario_problem
    ScoreWeights weights;
    Aggregate aggregate;
    // With requirements, each row also gets its standing against them (see standing()), and
    // rows are ranked feasibility first.
    std::vector<Requirement> requirements;
    // With objectives (two or three), each row also gets their values (PopulationStore::
    // objectives), measured as an assessment measures its scenarios.
    std::vector<ObjectiveMeasure> objectives;
};

// The objective's cost of `row`, one scenario after the other on the calling thread through
// the step record and the metrics of an assessment: the reference the lane kernel matches.
// The row is a controller of structure kind `kind`.
double objective_cost(const ParameterSet& row, const ScenarioObjective& objective,
                      ControllerKind kind = ControllerKind::breakpoints);

// The values of the objective's objectives for `row`, measured scenario by scenario as
// objective_cost measures them: the bits a multi-objective run gives the row.
std::vector<double> objective_values(const ParameterSet& row, const ScenarioObjective& objective,
                                     ControllerKind kind = ControllerKind::breakpoints);

}  // namespace fuzzytune
