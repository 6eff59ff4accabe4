/*
 * Checks the steps that make and order a population: the random stream, the row draws, the block
 * bounds, the selection wheel and the ranking. Most expected values are worked out here by a
 * second, simpler route, such as a plain formula or a stable sort. The ranking tests fill each row
 * with its own original number, so that after a ranking the rows themselves tell where they came
 * from. Generators have fixed seeds, so a trial number in a failure message leads back to the same
 * data.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <numeric>
#include <random>
#include <vector>

#include "tuner/Draw.hpp"
#include "tuner/DrawRanges.hpp"
#include "tuner/PopulationStore.hpp"
#include "tuner/RandomSource.hpp"
#include "plant/Requirement.hpp"
#include "tuner/Ranking.hpp"
#include "tuner/SelectionWheel.hpp"
#include "tuner/Blocks.hpp"

namespace fuzzytune {
namespace {

constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

TEST(RandomSource, LinearCongruentialStream) {
    RandomSource random;
    random.seed(1);
    EXPECT_EQ(random.next(), 41);
    EXPECT_EQ(random.next(), 18467);
    EXPECT_EQ(random.next(), 6334);
    // The largest 32-bit seed must not push a draw out of 0 to 32767; the draw formula below
    // divides by 32767.0 and relies on that range.
    random.seed(4294967295u);
    for (int i = 0; i < 100000; ++i) {
        const int r = random.next();
        ASSERT_GE(r, 0);
        ASSERT_LE(r, 32767);
    }
}

TEST(Draw, AscendingRowCrowdsTowardTheGroupMaximum) {
    RandomSource random;
    random.seed(3);
    for (int n = 0; n < 200; ++n) {
        ParameterSet row{};
        draw_ascending(row, random);
        for (int group = 0; group < 3; ++group) {
            const int s = kGroupStarts[group];
            EXPECT_GE(row[s], kDrawRanges[group].minimum);
            EXPECT_LE(row[s + 6], kDrawRanges[group].maximum);
            // Seven breakpoints make a group. Since they ascend, checking the first against the
            // minimum and the last against the maximum bounds all seven.
            for (int k = s; k < s + 6; ++k) {
                EXPECT_LE(row[k], row[k + 1]);
            }
        }
    }
}

TEST(Draw, FirstBreakpointFollowsTheFormula) {
    RandomSource random;
    random.seed(1);
    ParameterSet row{};
    draw_ascending(row, random);
    // The stream's first two numbers, 41 and 18467, give about -4.9875 and 0.6413. The second is
    // spread over what is left between row[0] and 5, which is why the row cannot descend. Equality
    // is exact, so the order of the operations matters too.
    EXPECT_EQ(row[0], 41 / (32767.0 / 10) + -5);
    EXPECT_EQ(row[1], 18467 / (32767.0 / (5 - row[0])) + row[0]);
}

TEST(Draw, ImmigrantRateBreakpointsAreScaledAndNeedNotAscend) {
    RandomSource random;
    random.seed(5);
    bool saw_descent = false;
    for (int n = 0; n < 500; ++n) {
        ParameterSet row{};
        draw_immigrant(row, random);
        for (int k = 7; k < 14; ++k) {
            EXPECT_GE(row[k], -0.1);
            EXPECT_LE(row[k], 0.1);
            // Slot 13 ends the group, so it is not compared with slot 14. One row may ascend by
            // chance, hence the flag gathered over all 500.
            saw_descent = saw_descent || (k < 13 && row[k] > row[k + 1]);
        }
        // The other two groups still ascend. Slots 6 and 20 are left out because each is the last
        // of its group.
        for (int k : {0, 1, 2, 3, 4, 5, 14, 15, 16, 17, 18, 19}) {
            EXPECT_LE(row[k], row[k + 1]);
        }
    }
    EXPECT_TRUE(saw_descent);
}

TEST(Settings, BlockBounds) {
    // With 7 rows, 1 mutation and 1 new row, the offspring end at 7 - 1 - 1 = 5, the immigrants
    // begin at 7 - 1 = 6, and half rounds down to 3.
    const Blocks odd(Settings{7, 1, 1, 1});
    EXPECT_EQ(odd.half, 3);
    EXPECT_EQ(odd.offspring_end, 5);
    EXPECT_EQ(odd.immigrant_begin, 6);
    EXPECT_EQ(odd.first_written(), 3);
    // Here 10 - 4 - 4 = 2 falls inside the parent half, so the first written row is 2 and not the
    // half.
    const Blocks reaching(Settings{10, 4, 4, 1});
    EXPECT_EQ(reaching.offspring_end, 2);
    EXPECT_EQ(reaching.first_written(), 2);
}

PopulationStore store_with_costs(const std::vector<double>& costs) {
    PopulationStore pop(static_cast<int>(costs.size()));
    for (int i = 0; i < pop.size(); ++i) {
        // The fill covers the cost slot as well, so the cost has to be set after it.
        pop[i].fill(i);
        pop[i][kCostSlot] = costs[static_cast<std::size_t>(i)];
    }
    return pop;
}

TEST(SelectionWheel, WeightsFavourLowCostAndSkipNonFiniteCosts) {
    // Six rows but a wheel of five: the last cost, 9, is no parent's and must not raise m.
    const PopulationStore pop = store_with_costs({1, 3, kNan, 2, kInf, 9});
    SelectionWheel wheel(5);
    wheel.update(pop);
    // m = 3 (the largest finite parent cost); weights 2.0001, 0.0001, 0.0001, 1.0001, 0.0001.
    const double w[] = {3 - 1 + 0.0001, 3 - 3 + 0.0001, 0.0001, 3 - 2 + 0.0001, 0.0001};
    double sum = 0;
    for (double x : w) {
        sum += x;
    }
    // Entries are running sums of the shares, built up in the same order as the wheel's so that
    // even the rounding agrees. The first is 2.0001 / 3.0005, about 0.6666.
    double running = w[0] / sum;
    EXPECT_EQ(wheel.entries()[0], running);
    for (int i = 1; i < 5; ++i) {
        running = running + w[i] / sum;
        EXPECT_EQ(wheel.entries()[i], running) << i;
    }
    // Rounding may leave the last entry a little off 1, so a pick needs an answer for a number
    // beyond it.
    EXPECT_NEAR(wheel.entries()[4], 1, 1e-12);

    EXPECT_EQ(wheel.pick(0), 0);
    EXPECT_EQ(wheel.pick(std::nextafter(wheel.entries()[0], 0)), 0);
    EXPECT_EQ(wheel.pick(wheel.entries()[0]), 1);  // strictly greater
    EXPECT_EQ(wheel.pick(wheel.entries()[3]), 4);
    EXPECT_EQ(wheel.pick(2), 4);  // past every entry: the last parent
}

// Row numbers in the order the exchange passes leave them, with the order of cost_before.
std::vector<int> exchange_passes(const std::vector<double>& costs) {
    const std::size_t n = costs.size();
    std::vector<int> rows(n);
    for (std::size_t i = 0; i < n; ++i) {
        rows[i] = static_cast<int>(i);
    }
    // As many passes as rows are enough to carry any row to its place. Only a strictly better
    // neighbour is exchanged, so equal costs keep their order.
    for (std::size_t pass = 0; pass < n; ++pass) {
        for (std::size_t q = 0; q + 1 < n; ++q) {
            if (cost_before(costs[rows[q + 1]], costs[rows[q]])) {
                std::swap(rows[q], rows[q + 1]);
            }
        }
    }
    return rows;
}

TEST(Ranking, OrdersFiniteThenInfiniteThenNanAndKeepsEqualRowsInOrder) {
    PopulationStore pop = store_with_costs({kNan, 5, kInf, 1, 5, kNan, 0.5, kInf});
    RankScratch order;
    rank_population(pop, order);
    const int expected_rows[] = {6, 3, 1, 4, 2, 7, 0, 5};
    for (int i = 0; i < pop.size(); ++i) {
        EXPECT_EQ(pop[i][0], expected_rows[i]) << i;  // every slot holds the original row number
        EXPECT_EQ(pop[i][20], expected_rows[i]) << i;
    }
}

TEST(Ranking, MatchesExchangePassesOnRandomCosts) {
    std::mt19937 gen(12345);
    const double pool[] = {0, 1, 1, 2.5, 3, kInf, -kInf, kNan, 1e300, -0.0};
    RankScratch order;
    for (int trial = 0; trial < 300; ++trial) {
        const int n = 1 + static_cast<int>(gen() % 40);
        std::vector<double> costs(static_cast<std::size_t>(n));
        for (double& c : costs) {
            // Two costs in three are whole numbers from 0 to 6, which makes ties common.
            c = gen() % 3 == 0 ? pool[gen() % 10] : static_cast<double>(gen() % 7);
        }
        PopulationStore pop = store_with_costs(costs);
        rank_population(pop, order);
        const std::vector<int> expected = exchange_passes(costs);
        for (int i = 0; i < n; ++i) {
            ASSERT_EQ(pop[i][0], expected[static_cast<std::size_t>(i)]) << trial << ":" << i;
        }
    }
}

// Costs over the whole range of doubles too, so that every byte of the sort key varies, and
// blocks larger than a generation's; the reference is the standard stable sort. A prefix of
// rows may be in order already (as after the last ranking), or be claimed so wrongly.
TEST(Ranking, TopRowsPlaceAsTheStableSortAndKeepEveryRow) {
    std::mt19937_64 gen(777);
    const double pool[] = {0, 1, 1, 2.5, kInf, -kInf, kNan, -kNan, -0.0, 0x1p-1074, -0x1p-1074, 1e308, -1e308};
    const auto before = [](double a, double b) { return cost_before(a, b); };
    // One scratch serves every trial, so a small ranking comes right after one of 5000 rows and
    // must not be disturbed by what that left behind.
    RankScratch order;
    for (int trial = 0; trial < 400; ++trial) {
        const int n = trial % 50 == 49 ? 5000 : 1 + static_cast<int>(gen() % 60);
        std::vector<double> costs(static_cast<std::size_t>(n));
        const int kind = trial % 4;  // all equal, small values, any bits, a mix
        for (double& c : costs) {
            const std::uint64_t bits = gen();
            double any;
            std::memcpy(&any, &bits, sizeof any);
            const double small = static_cast<double>(gen() % 5);
            // In the mix each source has a third: one in three from the pool, then half of the
            // remaining two thirds each for any bits and small values.
            c = kind == 0   ? 3.0
                : kind == 1 ? (gen() % 2 == 0 ? pool[gen() % 13] : small)
                : kind == 2 ? any
                            : (gen() % 3 == 0 ? pool[gen() % 13] : gen() % 2 == 0 ? any : small);
        }
        const int prefix = static_cast<int>(gen() % static_cast<std::uint64_t>(n + 1));
        const bool in_order = trial % 3 != 0;
        if (in_order) {
            // The costs themselves are sorted, before the rows are numbered, so row numbers refer
            // to the new order. In every third trial the prefix is claimed without this sort, and
            // the result must be right all the same.
            std::stable_sort(costs.begin(), costs.begin() + prefix, before);
        }
        std::vector<int> expected(static_cast<std::size_t>(n));
        std::iota(expected.begin(), expected.end(), 0);
        std::stable_sort(expected.begin(), expected.end(), [&](int a, int b) { return before(costs[a], costs[b]); });
        // A negative top places every row, and one above n counts as n. The store is built anew
        // each time because ranking reorders it.
        for (const int top : {-1, 0, 1, 2, n / 2, n - 1, n, n + 3}) {
            PopulationStore pop = store_with_costs(costs);
            rank_population(pop, order, top, prefix);
            const int placed = top < 0 ? n : std::min(top, n);
            std::vector<int> seen(static_cast<std::size_t>(n), 0);
            for (int i = 0; i < n; ++i) {
                const int row = static_cast<int>(pop[i][0]);
                ASSERT_EQ(pop[i][20], row);
                // Beyond the placed rows the order is left open, but each row must still be there
                // exactly once.
                ++seen[static_cast<std::size_t>(row)];
                if (i < placed) {
                    ASSERT_EQ(row, expected[static_cast<std::size_t>(i)])
                        << trial << " top " << top << " prefix " << prefix << (in_order ? "" : " (claimed)") << ":" << i;
                }
            }
            ASSERT_EQ(std::count(seen.begin(), seen.end(), 1), n) << trial;
        }
    }
}

// Rows with a standing: meeting every requirement (kMeetsAll) or by how much they miss.
PopulationStore store_with_standings(const std::vector<double>& costs, const std::vector<double>& standings) {
    PopulationStore pop = store_with_costs(costs);
    // Stores without this call, as in the tests above, are ranked by cost alone.
    pop.keep_standing();
    for (int i = 0; i < pop.size(); ++i) {
        pop.standing(i) = standings[static_cast<std::size_t>(i)];
    }
    return pop;
}

TEST(Ranking, FeasibilityFirstThenCostThenViolation) {
    const double meets = kMeetsAll;
    // row:                               0    1     2      3      4     5      6     7
    PopulationStore pop = store_with_standings({5, 1, 9, 3, 2, kNan, 0.5, 1},
                                               {2, 0.5, meets, meets, 0.5, meets, 1e6, 0.5});
    RankScratch order;
    rank_population(pop, order);
    // Those meeting every requirement by cost (the NaN last), then the others by violation,
    // equal violations by cost and then by row.
    const int expected_rows[] = {3, 2, 5, 1, 7, 4, 0, 6};
    // Row 6 has the lowest cost, 0.5, yet comes last for its violation of 1e6, while row 5 stays
    // ahead of all that miss although its cost is NaN.
    const double expected_standing[] = {meets, meets, meets, 0.5, 0.5, 0.5, 2, 1e6};
    for (int i = 0; i < pop.size(); ++i) {
        EXPECT_EQ(pop[i][0], expected_rows[i]) << i;
        EXPECT_EQ(pop.standing(i), expected_standing[i]) << i;  // the standing moves with its row
    }
}

// As the plain ranking's test above, with standings: the reference is the stable sort by
// ranks_before; a row of cost 0 meeting every requirement beats any that does not.
TEST(Ranking, FeasibilityFirstTopRowsPlaceAsTheStableSort) {
    std::mt19937_64 gen(4242);
    const double costs_pool[] = {0, 1, 1, 2.5, kInf, kNan, 1e308, 0x1p-1074};
    const double standing_pool[] = {kMeetsAll, kMeetsAll, 0, 0.5, 0.5, 3, 1e6};
    RankScratch order;
    for (int trial = 0; trial < 300; ++trial) {
        // Eight costs and seven standings give at most 56 different pairs, so 3000 rows are sure
        // to contain equal ones, and their order is tested as well.
        const int n = trial % 50 == 49 ? 3000 : 1 + static_cast<int>(gen() % 60);
        std::vector<double> costs(static_cast<std::size_t>(n));
        std::vector<double> standings(static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i) {
            costs[static_cast<std::size_t>(i)] = costs_pool[gen() % 8];
            standings[static_cast<std::size_t>(i)] = standing_pool[gen() % 7];
        }
        // Holds the vectors by reference: the first sort below compares the drawn values, the
        // second the rearranged ones.
        const auto before = [&](int a, int b) { return ranks_before(costs[a], standings[a], costs[b], standings[b]); };
        const int prefix = static_cast<int>(gen() % static_cast<std::uint64_t>(n + 1));
        std::vector<int> sorted(static_cast<std::size_t>(n));
        std::iota(sorted.begin(), sorted.end(), 0);
        std::stable_sort(sorted.begin(), sorted.begin() + prefix, before);
        // Costs and standings are rearranged by the same row order, so each pair stays together.
        // Copies are needed, since writing in place would overwrite values still to be read.
        std::vector<double> c2(costs.size());
        std::vector<double> s2(standings.size());
        for (int i = 0; i < n; ++i) {
            c2[static_cast<std::size_t>(i)] = costs[static_cast<std::size_t>(sorted[static_cast<std::size_t>(i)])];
            s2[static_cast<std::size_t>(i)] = standings[static_cast<std::size_t>(sorted[static_cast<std::size_t>(i)])];
        }
        costs = c2;
        standings = s2;
        std::vector<int> expected(static_cast<std::size_t>(n));
        std::iota(expected.begin(), expected.end(), 0);
        std::stable_sort(expected.begin(), expected.end(), before);
        for (const int top : {-1, 1, 2, n / 2, n}) {
            PopulationStore pop = store_with_standings(costs, standings);
            rank_population(pop, order, top, prefix);
            const int placed = top < 0 ? n : std::min(top, n);
            for (int i = 0; i < placed; ++i) {
                ASSERT_EQ(pop[i][0], expected[static_cast<std::size_t>(i)]) << trial << " top " << top << ":" << i;
                // Checked apart from the row number, since the standing is not one of the row's
                // slots and has to be moved along with it.
                ASSERT_EQ(pop.standing(i), standings[static_cast<std::size_t>(expected[static_cast<std::size_t>(i)])]);
            }
        }
    }
}

}  // namespace
}  // namespace fuzzytune
