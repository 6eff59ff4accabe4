#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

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

}  // namespace
}  // namespace fuzzytune
