#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "KernelVariants.hpp"
#include "TestRows.hpp"
#include "base/KernelChoice.hpp"
#include "plant/LaneSimulation.hpp"
#include "plant/Model_Pendulum.hpp"
#include "tuner/Draw.hpp"
#include "tuner/RandomSource.hpp"

namespace fuzzytune {
namespace {

bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

using testing::available_kernels;

// A mix that makes lanes end at different steps: drawn rows (some never settle), immigrants
// whose rate sets need not ascend, rows that turn NaN on step 2 (no output width), rows with
// flanks of zero width, and rows with a breakpoint copied from a neighbour.
std::vector<ParameterSet> mixed_rows(int count) {
    RandomSource random;
    random.seed(99);
    std::mt19937 gen(4321);
    std::vector<ParameterSet> rows(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        ParameterSet& row = rows[static_cast<std::size_t>(i)];
        switch (gen() % 5) {
            case 0:
                draw_immigrant(row, random);
                break;
            case 1:
                row = testing::make_row({-3, -2, -1, 0, 1, 2, 3}, {-3, -2, -1, 0, 1, 2, 3}, {1, 1, 1, 1, 1, 1, 1});
                row[gen() % 14] += static_cast<double>(gen() % 3);
                break;
            case 2:
                row = testing::make_row({-1, -1, 0, 0, 0, 1, 1}, {-9, -9, -9, 0, 9, 9, 9}, {-30, -30, 0, 0, 0, 30, 30});
                break;
            default:
                draw_ascending(row, random);
                if (gen() % 3 == 0) {
                    const int slot = static_cast<int>(gen() % 20);
                    row[slot] = row[slot + 1];
                }
        }
    }
    return rows;
}

// What a simulation stopped at running cost `stop_at` stores, from the full trajectory.
double stopped_cost(const Trajectory& angles, double stop_at) {
    double cost = 0;
    for (double theta : angles) {
        if (std::isnan(theta)) {
            return theta + cost;
        }
        cost = std::fabs(0 - theta) + cost;
        if (cost >= stop_at) {
            return cost;
        }
    }
    return cost;
}

TEST(LaneSimulation, EveryLaneCountEqualsTheSingleRowSimulation) {
    const std::vector<ParameterSet> rows = mixed_rows(3000);
    std::vector<double> costs;
    std::vector<Trajectory> angles(rows.size());
    int nans = 0;
    for (std::size_t r = 0; r < rows.size(); ++r) {
        costs.push_back(Model_Pendulum(rows[r], &angles[r]));
        nans += std::isnan(costs.back()) ? 1 : 0;
    }
    ASSERT_GT(nans, 300);
    ASSERT_GT(static_cast<int>(rows.size()) - nans, 1500);
    for (Kernel kernel : available_kernels()) {
        for (int lanes : kLaneCounts) {
            for (const int count : {1, 3, 15, 3000}) {
                std::vector<ParameterSet> work(rows.begin(), rows.begin() + count);
                std::vector<Trajectory> traces(static_cast<std::size_t>(count));
                RangeFeed feed(0, count);
                const long steps = simulate_rows(work.data(), feed, lanes, kNoStop, traces.data(), kernel);
                EXPECT_LE(steps, 200L * count);
                for (int r = 0; r < count; ++r) {
                    const std::size_t i = static_cast<std::size_t>(r);
                    ASSERT_TRUE(same_bits(work[i][kCostSlot], costs[i]))
                        << kernel_name(kernel) << " lanes " << lanes << " row " << r;
                    ASSERT_EQ(std::memcmp(traces[i].data(), angles[i].data(), sizeof(Trajectory)), 0)
                        << kernel_name(kernel) << " lanes " << lanes << " row " << r;
                }
            }
        }
    }
}

TEST(LaneSimulation, StopsWhereTheRunningCostReachesTheLimit) {
    const std::vector<ParameterSet> rows = mixed_rows(600);
    std::vector<Trajectory> angles(rows.size());
    std::vector<double> full;
    for (std::size_t r = 0; r < rows.size(); ++r) {
        full.push_back(Model_Pendulum(rows[r], &angles[r]));
    }
    // Limits met at every step, never met, and exactly met by some row's full cost (a tie).
    const double limits[] = {0.5, 3, 20, full[7], std::numeric_limits<double>::max()};
    for (Kernel kernel : available_kernels()) {
        for (int lanes : kLaneCounts) {
            for (double stop_at : limits) {
                std::vector<ParameterSet> work = rows;
                RangeFeed feed(0, static_cast<int>(work.size()));
                simulate_rows(work.data(), feed, lanes, stop_at, nullptr, kernel);
                for (std::size_t r = 0; r < rows.size(); ++r) {
                    const double expected = stopped_cost(angles[r], stop_at);
                    ASSERT_TRUE(same_bits(work[r][kCostSlot], expected))
                        << kernel_name(kernel) << " lanes " << lanes << " row " << r;
                    // A stopped row never looks better than its full cost.
                    if (!std::isnan(full[r])) {
                        ASSERT_LE(work[r][kCostSlot], full[r]);
                        ASSERT_TRUE(work[r][kCostSlot] == full[r] || work[r][kCostSlot] >= stop_at);
                    }
                }
            }
        }
    }
}


}  // namespace
}  // namespace fuzzytune
