#include "plant/ScenarioObjective.hpp"

#include "fuzzy/PreparedController.hpp"
#include "plant/ScenarioMetrics.hpp"
#include "plant/ScenarioRun.hpp"

namespace fuzzytune {

double objective_cost(const ParameterSet& row, const ScenarioObjective& objective) {
    const PreparedController controller(row);
    ScenarioSteps steps;
    std::vector<double> scores;
    scores.reserve(objective.scenarios.size());
    for (const Scenario& s : objective.scenarios) {
        simulate_scenario(controller, s, steps);
        scores.push_back(scenario_score(measure(steps, objective.weights.band), objective.weights));
    }
    std::vector<double> scratch(scores.size());
    return aggregate_scores(objective.aggregate, scores.data(), static_cast<long>(scores.size()), scratch.data());
}

}  // namespace fuzzytune
