#include "tuner/JudgedScoring.hpp"

#include <algorithm>

#include "fuzzy/PreparedController.hpp"
#include "plant/Requirement.hpp"
#include "plant/ScenarioScore.hpp"

namespace fuzzytune {

void Scorer::prepare_judged(int rows) {
    judged_ = std::make_unique<JudgedBlock>();
    JudgedBlock& b = *judged_;
    b.per_row = static_cast<long>(objective_->scenarios.size());
    b.metrics.resize(static_cast<std::size_t>(rows > 0 ? rows : 1) * static_cast<std::size_t>(b.per_row));
    b.steps.resize(static_cast<std::size_t>(threads()));
    b.scores.resize(static_cast<std::size_t>(b.per_row));
    b.scratch.resize(static_cast<std::size_t>(b.per_row));
}

long Scorer::score_judged(PopulationStore& pop, int first, int last) {
    const int rows = last - first;
    if (rows <= 0) {
        return 0;
    }
    JudgedBlock& b = *judged_;
    const long count = static_cast<long>(rows) * b.per_row;
    if (b.metrics.size() < static_cast<std::size_t>(count)) {
        b.metrics.resize(static_cast<std::size_t>(count));
    }
    if (!pop.has_standing()) {
        pop.keep_standing();
    }
    b.next.store(0, std::memory_order_relaxed);
    b.simulated.store(0, std::memory_order_relaxed);
    const ScenarioObjective& objective = *objective_;
    // Each pair as an assessment runs it: the metrics are its own numbers, and each score
    // from them is the lane kernel's bit for bit.
    const std::function<void(int, int)> job = [&](int part, int) {
        ScenarioSteps& steps = b.steps[static_cast<std::size_t>(part)];
        long simulated = 0;
        for (long i = b.next.fetch_add(1, std::memory_order_relaxed); i < count;
             i = b.next.fetch_add(1, std::memory_order_relaxed)) {
            const Scenario& scenario = objective.scenarios[static_cast<std::size_t>(i % b.per_row)];
            simulate_scenario(PreparedController(pop[first + static_cast<int>(i / b.per_row)]), scenario, steps);
            b.metrics[static_cast<std::size_t>(i)] = measure(steps, objective.weights.band);
            simulated += steps.size();
        }
        b.simulated.fetch_add(simulated, std::memory_order_relaxed);
    };
    // A pair is hundreds of steps: every thread that has one pays.
    run_parts(job, static_cast<int>(std::min<long>(count, threads())));
    for (int r = 0; r < rows; ++r) {
        const ScenarioMetrics* metrics = b.metrics.data() + static_cast<std::size_t>(r) * b.per_row;
        for (long s = 0; s < b.per_row; ++s) {
            b.scores[static_cast<std::size_t>(s)] = scenario_score(metrics[s], objective.weights);
        }
        pop[first + r][kCostSlot] = aggregate_scores(objective.aggregate, b.scores.data(), b.per_row, b.scratch.data());
        pop.standing(first + r) = standing(objective.requirements, metrics, b.per_row, b.scratch.data());
    }
    return b.simulated.load(std::memory_order_relaxed);
}

}  // namespace fuzzytune
