#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "AwkwardRows.hpp"
#include "ReferencePlant.hpp"
#include "TestRows.hpp"
#include "base/KernelChoice.hpp"
#include "fuzzy/Inference.hpp"
#include "fuzzy/PreparedController.hpp"
#include "plant/LaneSimulation.hpp"
#include "plant/Model_Pendulum.hpp"
#include "tuner/Draw.hpp"
#include "tuner/RandomSource.hpp"
#include "tuner/Scorer.hpp"
#include "tuner/PopulationStore.hpp"

namespace fuzzytune {
namespace {

using testing::awkward_rows;
using testing::same_bits;

TEST(Kernel, ControllerMatchesThePlainFunctionsBitForBit) {
    constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
    constexpr double kInf = std::numeric_limits<double>::infinity();
    std::mt19937 gen(7);
    std::uniform_real_distribution<double> wide(-6, 6);
    for (const ParameterSet& row : awkward_rows()) {
        const PreparedController controller(row);
        std::vector<double> xs = {kNan, kInf, -kInf, 0, -0.0};
        for (int k = 0; k < 14; ++k) {
            xs.push_back(row[k]);  // exactly on a breakpoint
            xs.push_back(std::nextafter(row[k], kInf));
            xs.push_back(std::nextafter(row[k], -kInf));  // just left of a peak or a foot
        }
        for (int n = 0; n < 30; ++n) {
            xs.push_back(wide(gen));
            xs.push_back(wide(gen) / 6);
        }
        for (double e : xs) {
            for (double de : xs) {
                ASSERT_TRUE(same_bits(controller.output(e, de), Defuzzification(e, de, row)))
                    << "e=" << e << " de=" << de;
            }
        }
    }
}

TEST(Kernel, SimulationMatchesTheFormulasBitForBit) {
    int nan_costs = 0;
    for (const ParameterSet& row : awkward_rows()) {
        Trajectory fast{};
        Trajectory plain{};
        const double cost = Model_Pendulum(row, &fast);
        ASSERT_TRUE(same_bits(cost, testing::reference_pendulum(row, plain)));
        for (int i = 0; i < kSteps; ++i) {
            ASSERT_TRUE(same_bits(fast[i], plain[i])) << i;
        }
        ASSERT_TRUE(same_bits(Model_Pendulum(row), cost));
        nan_costs += std::isnan(cost);
    }
    EXPECT_GT(nan_costs, 0);  // the rows include ones whose controller output goes NaN
}

TEST(Kernel, EveryVariantOfTheLaneSimulationMatchesTheFormulas) {
    std::vector<ParameterSet> rows = awkward_rows();
    const int count = static_cast<int>(rows.size());
    std::vector<Trajectory> plain(rows.size());
    std::vector<double> costs;
    for (std::size_t r = 0; r < rows.size(); ++r) {
        costs.push_back(testing::reference_pendulum(rows[r], plain[r]));
    }
    for (Kernel kernel : {Kernel::scalar, Kernel::sse2, Kernel::avx2}) {
        if (!kernel_available(kernel)) continue;
        for (int lanes : {1, 8, 16}) {
            std::vector<ParameterSet> work = rows;
            std::vector<Trajectory> traces(rows.size());
            RangeFeed feed(0, count);
            simulate_rows(work.data(), feed, lanes, kNoStop, traces.data(), kernel);
            for (std::size_t r = 0; r < rows.size(); ++r) {
                ASSERT_TRUE(same_bits(work[r][kCostSlot], costs[r]))
                    << kernel_name(kernel) << " lanes " << lanes << " row " << r;
                for (int i = 0; i < kSteps; ++i) {
                    ASSERT_TRUE(same_bits(traces[r][i], plain[r][i]))
                        << kernel_name(kernel) << " lanes " << lanes << " row " << r << " step " << i;
                }
            }
        }
    }
}

}  // namespace
}  // namespace fuzzytune

namespace fuzzytune {
namespace {

TEST(Scorer, EveryThreadCountGivesTheSameCosts) {
    PopulationStore reference(300);
    PopulationStore shared(300);
    RandomSource random;
    random.seed(17);
    for (int r = 0; r < 300; ++r) {
        (r % 3 == 0 ? draw_immigrant : draw_ascending)(reference[r], random);
        shared[r] = reference[r];
    }
    Scorer(1).score(reference, 0, 300);
    for (int threads : {2, 3, 8}) {
        Scorer scorer(threads);
        // Several rounds on one pool, of sizes below and above the sharing threshold.
        for (const auto& range : {std::pair{0, 300}, std::pair{5, 10}, std::pair{100, 299},
                                  std::pair{0, Scorer::kMinRowsToShare}}) {
            for (int r = range.first; r < range.second; ++r) {
                shared[r][kCostSlot] = -1;
            }
            scorer.score(shared, range.first, range.second);
            for (int r = range.first; r < range.second; ++r) {
                ASSERT_TRUE(same_bits(shared[r][kCostSlot], reference[r][kCostSlot]))
                    << threads << " threads, row " << r;
            }
        }
    }
}

}  // namespace
}  // namespace fuzzytune
