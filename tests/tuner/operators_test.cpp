#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "TestRows.hpp"
#include "tuner/Crossover.hpp"
#include "tuner/Mutation.hpp"
#include "tuner/PopulationStore.hpp"
#include "tuner/RandomSource.hpp"
#include "fuzzy/Reorder.hpp"
#include "tuner/SelectionWheel.hpp"

namespace fuzzytune {
namespace {

using testing::make_row;

bool groups_ascend(const ParameterSet& row) {
    for (int s : kGroupStarts) {
        if (!std::is_sorted(row.begin() + s, row.begin() + s + kGroupSize)) {
            return false;
        }
    }
    return true;
}

// Fills every row with ascending groups whose slot k of row r is 100 * r + k.
PopulationStore numbered_store(int rows) {
    PopulationStore pop(rows);
    for (int r = 0; r < rows; ++r) {
        for (int k = 0; k < 22; ++k) {
            pop[r][k] = 100.0 * r + k;
        }
    }
    return pop;
}

// True when the stream has been advanced by exactly `draws` since `before`.
bool advanced_by(RandomSource before, RandomSource after, int draws) {
    for (int i = 0; i < draws; ++i) {
        before.next();
    }
    return before.next() == after.next() && before.next() == after.next();
}

// Runs the offspring phase with a wheel over the current parents; returns the draws it took.
int run_offspring(PopulationStore& pop, const Settings& settings, std::uint32_t seed) {
    const Blocks blocks(settings);
    SelectionWheel wheel(blocks.half);
    wheel.update(pop);
    RandomSource random;
    random.seed(seed);
    const RandomSource before = random;
    fill_offspring(pop, blocks, wheel, random);
    for (int draws = 0; draws < 100; ++draws) {
        if (advanced_by(before, random, draws)) {
            return draws;
        }
    }
    return -1;
}

TEST(Crossover, CutsSplitEachGroupAtTheirPosition) {
    ParameterSet a{};
    ParameterSet b{};
    for (int k = 0; k < 21; ++k) {
        a[k] = 1000 + k;
        b[k] = 2000 + k;
    }
    ParameterSet one{};
    ParameterSet two{};
    cross(a, b, Cuts{1, 5, 3}, one, two);
    for (int k = 0; k < 21; ++k) {
        const int s = k / 7 * 7;
        const int cut = (Cuts{1, 5, 3})[k / 7];
        const bool from_a = k - s <= cut;
        EXPECT_EQ(one[k], from_a ? a[k] : b[k]) << k;
        EXPECT_EQ(two[k], from_a ? b[k] : a[k]) << k;
    }
    EXPECT_EQ(one[1], a[1]);  // cut 1: two from the first parent...
    EXPECT_EQ(one[2], b[2]);  // ...and five from the second
    EXPECT_EQ(one[12], a[12]);  // cut 5: six from the first parent, the seventh from the second
    EXPECT_EQ(one[13], b[13]);
}

TEST(Crossover, CrossedGroupsAscendAgainAfterReordering) {
    // A's large early values next to B's small late ones.
    const ParameterSet a = make_row({4, 4.5, 4.6, 4.7, 4.8, 4.9, 5}, {0.5, 0.6, 0.7, 0.8, 0.9, 0.95, 1},
                                    {40, 41, 42, 43, 44, 45, 50});
    const ParameterSet b = make_row({-5, -4, -3, -2, -1, 0, 1}, {-1, -0.9, -0.8, -0.7, -0.6, -0.5, 0},
                                    {-50, -40, -30, -20, -10, 0, 10});
    ParameterSet one{};
    ParameterSet two{};
    cross(a, b, Cuts{2, 3, 4}, one, two);
    EXPECT_FALSE(groups_ascend(one));
    reorder_groups(one);
    reorder_groups(two);
    EXPECT_TRUE(groups_ascend(one));
    EXPECT_TRUE(groups_ascend(two));
    EXPECT_EQ(one[0], -2);  // a sorted group keeps its values, now in order
    EXPECT_EQ(one[6], 4.6);
}

TEST(Crossover, IdenticalParentsGiveTwoIdenticalSortedChildren) {
    // A single parent: the wheel always picks it. Its rate group does not ascend, as an
    // immigrant's may.
    PopulationStore pop(4);
    pop[0] = make_row({-3, -2, -1, 0, 1, 2, 3}, {0.05, -0.02, 0.01, 0.09, 0.03, 0.1, 0.04},
                      {-30, -20, -10, 0, 10, 20, 30});
    pop[1] = pop[0];
    // Half 1, offspring row 1 and no row after it: the dropped second child still takes its
    // draws.
    EXPECT_EQ(run_offspring(pop, Settings{2, 0, 0, 1}, 9), 5);
    ParameterSet sorted = pop[0];
    std::sort(sorted.begin() + 7, sorted.begin() + 14);
    for (int k = 0; k < 21; ++k) {
        EXPECT_EQ(pop[1][k], sorted[k]) << k;
    }
}

TEST(Crossover, OddBlockPutsTheSecondChildInTheNextRow) {
    PopulationStore pop = numbered_store(7);
    EXPECT_EQ(run_offspring(pop, Settings{7, 0, 1, 1}, 4), 10);  // parents 0-2, offspring 3-5, immigrant 6
    for (int r = 3; r < 7; ++r) {
        EXPECT_TRUE(groups_ascend(pop[r])) << r;
        // Every value comes from a parent's slot of the same group.
        for (int k = 0; k < 21; ++k) {
            const double v = pop[r][k];
            const int slot = static_cast<int>(std::fmod(v, 100));
            EXPECT_TRUE(v < 300 && slot / 7 == k / 7) << r << ":" << k << " = " << v;
        }
    }
}

TEST(Crossover, NoPairWhenTheOffspringBlockIsEmpty) {
    PopulationStore pop = numbered_store(10);
    EXPECT_EQ(run_offspring(pop, Settings{10, 3, 4, 1}, 4), 0);  // L = 3 < half
    EXPECT_EQ(pop[5][0], 500);
}

// The four draws of the next mutant: parent, then one slot in each group.
struct MutantDraws {
    int parent, g1, g2, g3;
};
MutantDraws peek_mutant(RandomSource random, int half) {
    MutantDraws d{};
    d.parent = random.next() % half;
    d.g1 = random.next() % 7;
    d.g2 = random.next() % 7 + 7;
    d.g3 = random.next() % 7 + 14;
    return d;
}
void skip(RandomSource& random, int draws) {
    for (int i = 0; i < draws; ++i) {
        random.next();
    }
}

TEST(Mutation, StepAlternatesWithinAndAcrossGenerations) {
    // Wide spacing so no nudge reorders a group: each mutant differs from its parent in
    // exactly three slots, by step, step/2 and 10*step.
    for (int mutants : {2, 3}) {
        PopulationStore pop(2 + mutants + 2);
        const Settings settings{pop.size(), mutants, 0, 1};
        const Blocks blocks(settings);
        for (int r = 0; r < blocks.half; ++r) {
            for (int k = 0; k < 21; ++k) {
                pop[r][k] = k < 7 ? 4.0 * k : k < 14 ? 2.0 * k : 40.0 * k;
            }
            pop[r][0] += r * 0.001;  // tell the parents apart
        }
        RandomSource random;
        random.seed(11);
        double step = -1.0;
        double expected = -1.0;
        for (int generation = 0; generation < 3; ++generation) {
            RandomSource peek = random;
            fill_mutants(pop, blocks, step, random);
            for (int p = blocks.offspring_end; p < blocks.immigrant_begin; ++p) {
                const MutantDraws d = peek_mutant(peek, blocks.half);
                skip(peek, 4);
                ParameterSet want = pop[d.parent];
                want[d.g1] = want[d.g1] + expected;
                want[d.g2] = expected / 2 + want[d.g2];
                want[d.g3] = 10 * expected + want[d.g3];
                for (int k = 0; k < 21; ++k) {
                    EXPECT_EQ(pop[p][k], want[k]) << mutants << " mutants, gen " << generation << ", row " << p;
                }
                expected = -expected;
            }
            EXPECT_EQ(step, expected);
            // Even counts start every generation downward; odd counts alternate by generation.
            EXPECT_EQ(step, mutants % 2 == 0 ? -1.0 : (generation % 2 == 0 ? 1.0 : -1.0));
        }
    }
}

TEST(Mutation, NudgePastANeighbourIsReorderedAndRangesAreNotEnforced) {
    RandomSource random;
    random.seed(21);
    MutantDraws d = peek_mutant(random, 1);
    while (d.g3 == 20) {  // need a next neighbour for the output slot
        skip(random, 4);
        d = peek_mutant(random, 1);
    }
    PopulationStore pop(3);
    pop[0] = make_row({-5, -4, -3, -2, -1, 0, 5}, {-1, -0.5, 0, 0.2, 0.4, 0.6, 1},
                      {-50, -40, -30, -20, -10, 0, 50});
    pop[0][d.g3 + 1] = pop[0][d.g3] + 4;  // 4 below the next one; moved up by 10 it passes it
    for (int k = d.g3 + 2; k < 21; ++k) {
        pop[0][k] = pop[0][k - 1] + 20;
    }
    const double moved = pop[0][d.g3] + 10;
    const double neighbour = pop[0][d.g3 + 1];
    double step = 1.0;
    fill_mutants(pop, Blocks(Settings{3, 2, 0, 1}), step, random);
    EXPECT_TRUE(groups_ascend(pop[1]));
    EXPECT_EQ(pop[1][d.g3], neighbour);
    EXPECT_EQ(pop[1][d.g3 + 1], moved);

    // Repeated mutation walks breakpoints out of their draw range.
    PopulationStore drift(2);
    drift[0] = make_row({4.9, 4.9, 4.9, 4.9, 4.9, 4.9, 4.9}, {0.9, 0.9, 0.9, 0.9, 0.9, 0.9, 0.9},
                        {49, 49, 49, 49, 49, 49, 49});
    double up = 1.0;
    for (int i = 0; i < 30; ++i) {
        fill_mutants(drift, Blocks(Settings{2, 1, 0, 1}), up, random);
        drift[0] = drift[1];
        up = 1.0;
    }
    EXPECT_GT(drift[0][6], 5);
    EXPECT_GT(drift[0][13], 1);
    EXPECT_GT(drift[0][20], 50);
}

TEST(Mutation, BlockInsideTheParentsReadsRowsAlreadyReplaced) {
    // pop 4, 3 mutants: half 2, mutants in rows 1-3, so parent row 1 is replaced first.
    PopulationStore pop(4);
    for (int r = 0; r < 4; ++r) {
        for (int k = 0; k < 21; ++k) {
            pop[r][k] = 10.0 * k + r;  // widely spaced: nudges never reorder
        }
    }
    RandomSource random;
    random.seed(2);
    RandomSource peek = random;
    PopulationStore want(4);
    for (int r = 0; r < 4; ++r) {
        want[r] = pop[r];
    }
    double step = -1.0;
    double expected = -1.0;
    bool saw_own_row = false;
    bool saw_replaced_row = false;
    for (int p = 1; p < 4; ++p) {
        const MutantDraws d = peek_mutant(peek, 2);
        skip(peek, 4);
        saw_own_row = saw_own_row || d.parent == p;
        saw_replaced_row = saw_replaced_row || (d.parent == 1 && p > 1);
        ParameterSet next = want[d.parent];
        next[d.g1] += expected;
        next[d.g2] = expected / 2 + next[d.g2];
        next[d.g3] = 10 * expected + next[d.g3];
        want[p] = next;
        expected = -expected;
    }
    fill_mutants(pop, Blocks(Settings{4, 3, 0, 1}), step, random);
    for (int r = 0; r < 4; ++r) {
        for (int k = 0; k < 21; ++k) {
            EXPECT_EQ(pop[r][k], want[r][k]) << r << ":" << k;
        }
    }
    EXPECT_TRUE(saw_own_row || saw_replaced_row) << "pick another seed";
}

TEST(Mutation, EmptyBlockDrawsNothingAndKeepsTheStep) {
    PopulationStore pop = numbered_store(6);
    RandomSource random;
    random.seed(8);
    const RandomSource before = random;
    double step = -1.0;
    fill_mutants(pop, Blocks(Settings{6, 0, 2, 1}), step, random);
    EXPECT_EQ(step, -1.0);
    EXPECT_TRUE(advanced_by(before, random, 0));
}

}  // namespace
}  // namespace fuzzytune
