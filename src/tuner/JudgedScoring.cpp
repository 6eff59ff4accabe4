/*
 * Scores a block of rows in two phases. Parts first simulate the (row, scenario) pairs and record
 * their metrics; then one plain loop turns each row's metrics into its cost and, where the
 * objective asks for them, its standing and objective values. prepare_judged must run first,
 * because score_judged works in the buffers it makes.
 */
#include "tuner/JudgedScoring.hpp"

#include <algorithm>
#include <vector>

#include "plant/MeasuredPairs.hpp"
#include "plant/ObjectiveVector.hpp"
#include "plant/PairSimulation.hpp"
#include "plant/Requirement.hpp"
#include "plant/ScenarioScore.hpp"

namespace fuzzytune {

void Scorer::prepare_judged(int rows) {
    judged_ = std::make_unique<JudgedBlock>();
    JudgedBlock& b = *judged_;
    b.per_row = static_cast<long>(objective_->scenarios.size());
    // At least one row's worth, even when `rows` is 0.
    b.metrics.resize(static_cast<std::size_t>(rows > 0 ? rows : 1) * static_cast<std::size_t>(b.per_row));
    b.longest = longest_scenario(scenarios_.data(), scenarios_.size());
    // What record_pairs needs on `lanes_` lanes, so that scoring a block allocates nothing.
    b.rooms.assign(static_cast<std::size_t>(threads()),
                   std::vector<double>(static_cast<std::size_t>(2 * lanes_) * static_cast<std::size_t>(b.longest)));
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
    // Only a block larger than the one prepared for reaches this; the buffer then keeps its new
    // size.
    if (b.metrics.size() < static_cast<std::size_t>(count)) {
        b.metrics.resize(static_cast<std::size_t>(count));
    }
    const ScenarioObjective& objective = *objective_;
    const bool requirements = !objective.requirements.empty();
    const int objectives = static_cast<int>(objective.objectives.size());
    // keep_standing zeroes the standings of the whole population, so it runs only once; repeating
    // it for each block would wipe those of rows scored earlier.
    if (requirements && !pop.has_standing()) {
        pop.keep_standing();
    }
    // The same care applies here: a changed count lays the values out anew and zeroes them for all
    // rows.
    if (objectives > 0 && pop.objective_count() != objectives) {
        pop.keep_objectives(objectives);
    }
    b.simulated.store(0, std::memory_order_relaxed);
    // Each pair as an assessment runs it, in lanes: the metrics are its own numbers, and each
    // score from them is the lane kernel's bit for bit.
    MeasuredPairs pairs(count, b.per_row, b.metrics.data(), objective.weights.band);
    const ParameterSet* block = pop.data() + first;
    const std::function<void(int, int)> job = [&](int part, int) {
        // Each part has its own room, so parts running side by side do not overwrite each other's
        // records.
        std::vector<double>& room = b.rooms[static_cast<std::size_t>(part)];
        b.simulated.fetch_add(record_pairs(block, scenarios_.data(), b.longest, pairs, pairs, room, lanes_,
                                           chosen_kernel(), kind_),
                              std::memory_order_relaxed);
    };
    // The loop below reads the metrics of all pairs, so every part must have finished when this
    // returns.
    run_parts(job, parts_for(count));
    for (int r = 0; r < rows; ++r) {
        // With 3 scenarios, rows 10 and 11 make 6 pairs, and row 11 (r = 1) reads metrics 3 to 5.
        const ScenarioMetrics* metrics = b.metrics.data() + static_cast<std::size_t>(r) * b.per_row;
        for (long s = 0; s < b.per_row; ++s) {
            b.scores[static_cast<std::size_t>(s)] = scenario_score(metrics[s], objective.weights);
        }
        // Needs all of the row's scenario scores, as do the objective values below. `scratch` is
        // lent to each calculation in turn, so nothing in it may be relied on afterwards.
        pop[first + r][kCostSlot] = aggregate_scores(objective.aggregate, b.scores.data(), b.per_row, b.scratch.data());
        if (requirements) {
            pop.standing(first + r) = standing(objective.requirements, metrics, b.per_row, b.scratch.data());
        }
        for (int k = 0; k < objectives; ++k) {
            pop.objectives(first + r)[k] = objective_value(objective.objectives[static_cast<std::size_t>(k)],
                                                           objective.weights, metrics, b.per_row, b.scores.data(),
                                                           b.scratch.data());
        }
    }
    return b.simulated.load(std::memory_order_relaxed);
}

}  // namespace fuzzytune
