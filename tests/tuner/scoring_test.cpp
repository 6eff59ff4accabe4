#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "plant/Assessment.hpp"
#include "plant/Model_Pendulum.hpp"
#include "plant/Requirement.hpp"
#include "plant/ScenarioSets.hpp"
#include "tuner/Draw.hpp"
#include "tuner/RandomSource.hpp"
#include "tuner/ReportReruns.hpp"
#include "tuner/Scorer.hpp"
#include "tuner/TuningRun.hpp"

namespace fuzzytune {
namespace {

bool same_row(const ParameterSet& a, const ParameterSet& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Everything a generation passes on or prints: the parent block (at least rows 0 and 1),
// the random state, the mutation step and the best costs.
void expect_same_state(const TuningRun& a, const TuningRun& b, int generation) {
    const int shown = a.blocks().half < 2 ? 2 : a.blocks().half;
    for (int row = 0; row < shown && row < a.blocks().pop_size; ++row) {
        ASSERT_TRUE(same_row(a.population()[row], b.population()[row])) << "generation " << generation << " row " << row;
    }
    ASSERT_EQ(a.random().state(), b.random().state()) << generation;
    ASSERT_EQ(a.mutation_step(), b.mutation_step()) << generation;
    ASSERT_EQ(std::memcmp(a.best_costs().data(), b.best_costs().data(), a.best_costs().size() * sizeof(double)), 0);
}

TEST(EarlyStop, RunsEqualTheSameRunsWithoutIt) {
    // pop_size, mutation, new_pop, generations: small populations full of equal rows (ties at
    // the limit), immigrant-heavy ones with NaN costs, one parent only, and blocks that
    // reach into the parent block (no stop there).
    const Settings table[] = {{20, 4, 4, 60}, {8, 0, 0, 40},   {40, 4, 30, 30}, {400, 40, 40, 12},
                              {3, 1, 1, 20},  {30, 3, 5, 20},  {100, 0, 100, 5}, {50, 25, 0, 10},
                              {16, 3, 3, 40}, {7, 1, 2, 30}};
    long saved = 0;
    int ties = 0;
    int nans = 0;
    for (const Settings& settings : table) {
        for (std::uint32_t seed : {1u, 7u}) {
            TuningRun on(settings);
            TuningRun off(settings);
            off.set_early_stop(false);
            Scorer four(4);
            Scorer one(1);
            on.start(seed, four);
            off.start(seed, one);
            for (int g = 0; g < settings.iteration; ++g) {
                const double limit = on.stop_threshold();
                on.advance(four);
                off.advance(one);
                expect_same_state(on, off, g);
                for (int row = off.blocks().half; row < settings.pop_size; ++row) {
                    const double cost = off.population()[row][kCostSlot];
                    ties += cost == limit ? 1 : 0;
                    nans += std::isnan(cost) ? 1 : 0;
                }
            }
            saved += off.simulation_steps() - on.simulation_steps();
        }
    }
    EXPECT_GT(saved, 0);
    EXPECT_GT(ties, 0);
    EXPECT_GT(nans, 0);
}

// Large populations rank with the rows' moves shared among the threads: every row, those
// beyond the parent block too (a checkpoint holds them), is the same on every thread count.
TEST(Ranking, ThreadCountsLeaveEveryRowTheSame) {
    // pop_size, mutation, new_pop, generations; the last with blocks inside the parent block.
    const Settings table[] = {{1500, 150, 150, 4}, {2049, 300, 701, 3}, {1200, 400, 300, 3}};
    for (const Settings& settings : table) {
        for (const int threads : {3, 8}) {
            TuningRun many(settings);
            Scorer scorer(threads);
            many.start(5, scorer);
            TuningRun reference(settings);
            Scorer again(1);
            reference.start(5, again);
            for (int g = 0; g < settings.iteration; ++g) {
                many.advance(scorer);
                reference.advance(again);
                for (int row = 0; row < settings.pop_size; ++row) {
                    ASSERT_TRUE(same_row(many.population()[row], reference.population()[row]))
                        << settings.pop_size << " rows, " << threads << " threads, generation " << g << " row " << row;
                }
            }
        }
    }
}

TEST(ReportReruns, EveryPairOfRowsGivesTheFreshSimulation) {
    RandomSource random;
    random.seed(3);
    ParameterSet a{};
    ParameterSet b{};
    ParameterSet c{};
    draw_ascending(a, random);
    draw_ascending(b, random);
    draw_ascending(c, random);
    ParameterSet a_costed = a;
    a_costed[kCostSlot] = 123;  // the stored cost plays no part
    ParameterSet a_signed = a;
    a_signed[3] = a[3] == 0 ? -0.0 : -a[3];
    const ParameterSet* pairs[][2] = {{&a, &b}, {&a, &b}, {&b, &a}, {&c, &a}, {&c, &c},
                                      {&a_costed, &c}, {&a_signed, &a}, {&a, &a_signed}};
    ReportReruns reruns;
    int step = 0;
    for (const auto& pair : pairs) {
        reruns.update(*pair[0], *pair[1]);
        Trajectory angles{};
        const double best = Model_Pendulum(*pair[0], &angles);
        const double second = Model_Pendulum(*pair[1]);
        const double cached[] = {reruns.best_cost(), reruns.second_cost()};
        EXPECT_EQ(std::memcmp(&best, &cached[0], sizeof best), 0) << step;
        EXPECT_EQ(std::memcmp(&second, &cached[1], sizeof second), 0) << step;
        EXPECT_EQ(std::memcmp(angles.data(), reruns.best_angles().data(), sizeof angles), 0) << step;
        ++step;
    }
}

std::vector<Requirement> some_requirements() {
    using M = ScenarioMetrics;
    return {Requirement{&M::fell, Statistic::count, 0, Relation::equal, 0},
            Requirement{&M::peak_force, Statistic::max, 0, Relation::at_most, 150},
            Requirement{&M::settling_time, Statistic::percentile, 90, Relation::at_most, 1}};
}

// With requirements a row's pairs are simulated and measured as the assessment does: its cost
// is the lane kernel's bit for bit and its standing the assessment's, on any thread count.
TEST(RequirementScoring, CostsAreTheKernelsAndStandingsTheAssessments) {
    RandomSource random;
    random.seed(5);
    PopulationStore rows(40);
    for (int r = 0; r < rows.size(); ++r) {
        draw_ascending(rows[r], random);
    }
    for (const Aggregate aggregate : {Aggregate{}, Aggregate{AggregateKind::max, 1}, Aggregate{AggregateKind::cvar, 0.25}}) {
        const ScenarioObjective plain{robust_scenarios(12, 3), ScoreWeights{0.001, 2, 0.02}, aggregate, {}, {}};
        ScenarioObjective judged = plain;
        judged.requirements = some_requirements();
        PopulationStore kernel(rows.size());
        std::copy(rows.data(), rows.data() + rows.size(), kernel.data());
        Scorer lanes(1);
        lanes.set_objective(&plain, kernel.size());
        lanes.score(kernel, 0, kernel.size());
        int meeting = 0;
        for (const int threads : {1, 5}) {
            PopulationStore scored(rows.size());
            std::copy(rows.data(), rows.data() + rows.size(), scored.data());
            Scorer scorer(threads);
            scorer.set_objective(&judged, scored.size());
            scorer.score(scored, 0, scored.size());
            ASSERT_TRUE(scored.has_standing());
            for (int r = 0; r < scored.size(); ++r) {
                ASSERT_TRUE(same_row(scored[r], kernel[r])) << threads << " threads, row " << r;
                const Assessment a = assess(rows[r], judged.scenarios, judged.weights.band);
                const Verdict v = judge(judged.requirements, a.metrics);
                ASSERT_EQ(scored.standing(r), v.all_met() ? kMeetsAll : v.violation) << r;
                meeting += v.all_met() ? 1 : 0;
            }
        }
        EXPECT_LT(meeting, 2 * rows.size());  // not every row meets them: the standings differ
    }
}

// A run ranked feasibility first gives the same rows on every thread count, and one restored
// from its saved state at any generation goes on exactly as the whole run.
TEST(RequirementScoring, RunsAgreeAcrossThreadsAndARestore) {
    const Settings settings{30, 3, 3, 12};
    ScenarioObjective objective{robust_scenarios(6, 9), ScoreWeights{0, 1, 0.01}, Aggregate{}, some_requirements(), {}};
    TuningRun whole(settings);
    Scorer one(1);
    one.set_objective(&objective, settings.pop_size);
    whole.start(7, one);
    int done = 0;
    whole.evolve(one, [&] { return ++done < settings.iteration; });

    TuningRun threaded(settings);
    Scorer four(4);
    four.set_objective(&objective, settings.pop_size);
    threaded.start(7, four);
    done = 0;
    threaded.evolve(four, [&] { return ++done < settings.iteration; });
    expect_same_state(whole, threaded, settings.iteration);

    TuningRun first(settings);
    Scorer scorer(3);
    scorer.set_objective(&objective, settings.pop_size);
    first.start(7, scorer);
    done = 0;
    first.evolve(scorer, [&] { return ++done < 5; });
    TuningRun resumed(settings);
    const SavedRun saved = first.saved();
    std::copy(saved.rows, saved.rows + saved.row_count, resumed.saved_rows());
    resumed.restore(saved);
    Scorer again(2);
    again.set_objective(&objective, settings.pop_size);
    resumed.evolve(again, [&] { return ++done < settings.iteration; });
    expect_same_state(whole, resumed, settings.iteration);
    EXPECT_EQ(whole.best_meets_requirements(), resumed.best_meets_requirements());
}

}  // namespace
}  // namespace fuzzytune
