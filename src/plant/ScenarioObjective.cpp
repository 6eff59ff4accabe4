/*
 * Runs one row's controller through an objective's scenarios and turns the recorded steps into one
 * aggregated cost or a list of values. Both entry points go through measured, which simulates and
 * measures one scenario at a time and keeps the metrics in scenario order, so cost and values rest
 * on the same numbers.
 */
#include "plant/ScenarioObjective.hpp"

#include "fuzzy/PreparedController.hpp"
#include "plant/ScenarioMetrics.hpp"
#include "plant/ScenarioRun.hpp"

namespace fuzzytune {

namespace {
// Each scenario's metrics for `row`, one after the other on the calling thread.
std::vector<ScenarioMetrics> measured(const ParameterSet& row, const ScenarioObjective& objective, ControllerKind kind) {
    const PreparedController controller(row, kind);
    // One record serves the whole loop, so measure has to read it before the next
    // simulate_scenario overwrites it.
    ScenarioSteps steps;
    std::vector<ScenarioMetrics> metrics;
    metrics.reserve(objective.scenarios.size());
    for (const Scenario& s : objective.scenarios) {
        simulate_scenario(controller, s, steps);
        metrics.push_back(measure(steps, objective.weights.band));
    }
    return metrics;
}
}  // namespace

double objective_cost(const ParameterSet& row, const ScenarioObjective& objective, ControllerKind kind) {
    std::vector<double> scores;
    for (const ScenarioMetrics& m : measured(row, objective, kind)) {
        scores.push_back(scenario_score(m, objective.weights));
    }
    // The cvar aggregate sorts in here, with room for one value per score, and leaves scores
    // untouched.
    std::vector<double> scratch(scores.size());
    return aggregate_scores(objective.aggregate, scores.data(), static_cast<long>(scores.size()), scratch.data());
}

std::vector<double> objective_values(const ParameterSet& row, const ScenarioObjective& objective,
                                     ControllerKind kind) {
    const std::vector<ScenarioMetrics> metrics = measured(row, objective, kind);
    const long count = static_cast<long>(metrics.size());
    // Working space of one entry per scenario, reused from one objective to the next.
    std::vector<double> numbers(metrics.size());
    std::vector<double> scratch(metrics.size());
    std::vector<double> values;
    for (const ObjectiveMeasure& measure : objective.objectives) {
        values.push_back(objective_value(measure, objective.weights, metrics.data(), count, numbers.data(), scratch.data()));
    }
    return values;
}

}  // namespace fuzzytune
