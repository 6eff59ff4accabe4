#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "AwkwardRows.hpp"
#include "KernelVariants.hpp"
#include "TestRows.hpp"
#include "fuzzy/ControllerStructures.hpp"
#include "fuzzy/structures/pd/PdStructure.hpp"
#include "plant/PairSimulation.hpp"
#include "plant/ScoreAggregate.hpp"
#include "plant/Model_Pendulum.hpp"
#include "plant/ScenarioObjective.hpp"
#include "plant/ScenarioSets.hpp"
#include "tuner/Scorer.hpp"
#include "tuner/TuningRun.hpp"

namespace fuzzytune {
namespace {

using testing::awkward_rows;
using testing::same_bits;

// Every field of a scenario in use somewhere: drawn plants with noise, a force limit that
// binds, a run of one step, a start far from upright.
std::vector<Scenario> mixed_set() {
    std::vector<Scenario> set = robust_scenarios(5, 3);
    Scenario limited = set[0];
    limited.force_limit = 20;
    limited.duration = 1.23;
    Scenario short_run;
    short_run.duration = 0.01;
    Scenario tilted;
    tilted.start_angle = 1.2;
    tilted.start_rate = -3;
    tilted.gravity = 12;
    set.insert(set.end(), {limited, short_run, tilted});
    return set;
}

const Aggregate kAggregates[] = {{AggregateKind::mean, 1}, {AggregateKind::max, 1}, {AggregateKind::cvar, 0.3}};

TEST(ScenarioScoring, LanesGiveTheReferenceCostOnEveryLaneAndThreadCount) {
    const std::vector<ParameterSet> rows = awkward_rows();
    for (const Aggregate& aggregate : kAggregates) {
        const ScenarioObjective objective{mixed_set(), ScoreWeights{0.25, 3, 0.02}, aggregate, {}, {}};
        std::vector<double> reference;
        for (const ParameterSet& row : rows) {
            reference.push_back(objective_cost(row, objective));
        }
        for (int lanes : kLaneCounts) {
            for (int threads : {1, 3}) {
                Scorer scorer(threads, lanes);
                scorer.set_objective(&objective);
                PopulationStore pop(static_cast<int>(rows.size()));
                for (int r = 0; r < pop.size(); ++r) {
                    pop[r] = rows[static_cast<std::size_t>(r)];
                }
                scorer.score(pop, 0, pop.size());
                for (int r = 0; r < pop.size(); ++r) {
                    ASSERT_TRUE(same_bits(pop[r][kCostSlot], reference[static_cast<std::size_t>(r)]))
                        << aggregate.text() << " lanes " << lanes << " threads " << threads << " row " << r;
                }
                EXPECT_TRUE(same_bits(scorer.score_row(rows[5]), reference[5]));
            }
        }
    }
}

// Rows of each structure over a set: the pair kernel of every variant gives the assessment's
// own simulation of the structure's output.
class PairKernel : public ::testing::TestWithParam<const char*> {};

TEST_P(PairKernel, EveryStructureGivesTheReferenceCostInEveryVariant) {
    const ControllerStructure& structure = *find_structure(GetParam());
    const ControllerKind kind = structure.kind();
    std::vector<ParameterSet> rows;
    if (std::string(GetParam()).rfind("pd", 0) == 0) {
        for (const double ke : {89.0, 60.0, 0.0, -30.0, 250.0}) {
            for (const double kde : {5.95, 1.0, 12.0}) {
                ParameterSet row{};
                row[kPdErrorGainSlot] = ke;
                row[kPdRateGainSlot] = kde;
                row[kPdForceGainSlot] = kde / 20;
                rows.push_back(row);
            }
        }
    } else {
        rows = testing::drawn_rows(structure, 15, 5);
    }
    const ScenarioObjective objective{mixed_set(), ScoreWeights{0.25, 3, 0.02}, {}, {}, {}};
    std::vector<double> reference;
    for (const ParameterSet& row : rows) {
        reference.push_back(objective_cost(row, objective, kind));
    }
    ASSERT_FALSE(same_bits(reference[0], objective_cost(rows[0], objective))) << "the kind is not looked at";
    const ScenarioObjective nominal{nominal_scenarios(), {}, {}, {}, {}};
    for (const ParameterSet& row : rows) {
        ASSERT_TRUE(same_bits(objective_cost(row, nominal, kind), Model_Pendulum(row, nullptr, kind)));
    }
    for (Kernel kernel : testing::available_kernels()) {
        const std::vector<PreparedScenario> prepared = prepare_scenarios(objective.scenarios);
        for (int lanes : {1, 8, 16}) {
            struct Feed final : PairFeed {
                int rows, scenarios, next_pair = 0;
                std::vector<double> scores;
                bool next(Pair& pair) override {
                    if (next_pair == rows * scenarios) return false;
                    pair = {next_pair / scenarios, next_pair % scenarios};
                    ++next_pair;
                    return true;
                }
                void finished(const Pair& pair, double score, bool) override {
                    scores[static_cast<std::size_t>(pair.row * scenarios + pair.scenario)] = score;
                }
                bool dropped(int) const override { return false; }
            } feed;
            feed.rows = static_cast<int>(rows.size());
            feed.scenarios = static_cast<int>(prepared.size());
            feed.scores.resize(rows.size() * prepared.size());
            simulate_pairs(rows.data(), prepared.data(), objective.weights, feed, lanes, {}, kernel, kind);
            for (std::size_t r = 0; r < rows.size(); ++r) {
                std::vector<double> scratch(prepared.size());
                const double cost = aggregate_scores(objective.aggregate, feed.scores.data() + r * prepared.size(),
                                                     static_cast<long>(prepared.size()), scratch.data());
                ASSERT_TRUE(same_bits(cost, reference[r])) << kernel_name(kernel) << " lanes " << lanes << " row " << r;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Structures, PairKernel,
                         ::testing::Values("breakpoints:force=own", "scaled", "scaled:force=own", "sugeno",
                                           "sugeno:force=own", "pd", "pd:force=own"));

TEST(ScenarioScoring, TheNominalSetGivesTheCostWithoutASet) {
    const ScenarioObjective objective{nominal_scenarios(), {}, {}, {}, {}};
    Scorer scorer(2);
    scorer.set_objective(&objective);
    for (const ParameterSet& row : awkward_rows()) {
        const double cost = Model_Pendulum(row);
        if (!std::isnan(cost)) {
            ASSERT_TRUE(same_bits(scorer.score_row(row), cost));
        }
    }
}

// A run stopping early on one thread count and a run without the stop agree on everything a
// generation passes on; two runs with the stop on different thread counts agree on every row.
TEST(ScenarioScoring, EarlyStopIsExactAndTheSameOnEveryThreadCount) {
    for (const Aggregate& aggregate : kAggregates) {
        std::vector<Scenario> set = robust_scenarios(12, 9);
        for (Scenario& s : set) {
            s.duration = 1;
        }
        const ScenarioObjective objective{set, ScoreWeights{0, 2, 0.01}, aggregate, {}, {}};
        const Settings settings{60, 6, 6, 8};
        TuningRun off(settings);
        TuningRun one(settings);
        TuningRun many(settings);
        off.set_early_stop(false);
        Scorer plain(1);
        Scorer single(1);
        Scorer shared(4);
        for (Scorer* s : {&plain, &single, &shared}) {
            s->set_objective(&objective, settings.pop_size);
        }
        off.start(5, plain);
        one.start(5, single);
        many.start(5, shared);
        for (int g = 0; g < settings.iteration; ++g) {
            off.advance(plain);
            one.advance(single);
            many.advance(shared);
            for (int r = 0; r < settings.pop_size; ++r) {
                ASSERT_EQ(std::memcmp(&one.population()[r], &many.population()[r], sizeof(ParameterSet)), 0)
                    << aggregate.text() << " generation " << g << " row " << r;
                if (r < off.blocks().half) {
                    ASSERT_EQ(std::memcmp(&one.population()[r], &off.population()[r], sizeof(ParameterSet)), 0)
                        << aggregate.text() << " generation " << g << " row " << r;
                }
            }
        }
        if (aggregate.kind != AggregateKind::cvar) {
            EXPECT_LT(one.simulation_steps(), off.simulation_steps()) << aggregate.text();
        } else {
            EXPECT_EQ(one.simulation_steps(), off.simulation_steps());
        }
    }
}

TEST(ScoreAggregate, MeanMaxAndCvar) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double scores[] = {4, 1, 7, 2, 7};
    double scratch[5];
    struct Case {
        Aggregate aggregate;
        double expected;
    };
    const Case cases[] = {
        {{AggregateKind::mean, 1}, 21.0 / 5},
        {{AggregateKind::max, 1}, 7},
        {{AggregateKind::cvar, 1}, 21.0 / 5},
        {{AggregateKind::cvar, 0.4}, 7},            // the two worst, equal
        {{AggregateKind::cvar, 0.5}, (7 + 7 + 4) / 3.0},  // ceil(2.5) = 3
        {{AggregateKind::cvar, 1e-9}, 7},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(aggregate_scores(c.aggregate, scores, 5, scratch), c.expected) << c.aggregate.text();
    }
    const double with_nan[] = {1, nan, 3};
    for (const Aggregate& aggregate : kAggregates) {
        EXPECT_TRUE(std::isnan(aggregate_scores(aggregate, with_nan, 3, scratch))) << aggregate.text();
    }
    // Products that round just above a whole number count as it.
    EXPECT_EQ(cvar_count(0.07, 100), 7);
    EXPECT_EQ(cvar_count(0.1, 1000), 100);
    EXPECT_EQ(cvar_count(0.3, 10), 3);
    EXPECT_EQ(cvar_count(0.31, 10), 4);
    EXPECT_EQ(cvar_count(1, 7), 7);
}

}  // namespace
}  // namespace fuzzytune
