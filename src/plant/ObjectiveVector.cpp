/*
 * Reduces each scenario's metrics to one number, then all of these to a single aggregate or
 * percentile.
 */
#include "plant/ObjectiveVector.hpp"

#include <algorithm>

#include "plant/AssessmentSummary.hpp"

namespace fuzzytune {

double objective_value(const ObjectiveMeasure& objective, const ScoreWeights& weights, const ScenarioMetrics* metrics,
                       long count, double* values, double* scratch) {
    for (long i = 0; i < count; ++i) {
        values[i] = objective.metric ? metric_number(*objective.metric, metrics[i]) : scenario_score(metrics[i], weights);
    }
    if (objective.percent == 0) {
        return aggregate_scores(objective.aggregate, values, count, scratch);
    }
    double* const at = values + nearest_rank_index(objective.percent, static_cast<std::size_t>(count));
    // A full sort is not needed: this puts the ranked value at its place and leaves the rest of
    // values reordered.
    std::nth_element(values, at, values + count, rank_before);
    return *at;
}

}  // namespace fuzzytune
