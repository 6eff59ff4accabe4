#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "AwkwardRows.hpp"
#include "KernelVariants.hpp"
#include "ReferencePlant.hpp"
#include "TestRows.hpp"
#include "base/KernelChoice.hpp"
#include "fuzzy/ControllerStructures.hpp"
#include "fuzzy/Inference.hpp"
#include "fuzzy/structures/pd/PdStructure.hpp"
#include "fuzzy/PreparedController.hpp"
#include "plant/LaneKernel.hpp"
#include "plant/LaneSimulation.hpp"
#include "plant/LaneState.hpp"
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

// The controllers' lane form in every kernel variant: every lane it answers for gets
// PreparedController's output, with each lane's inputs on, next to and far from every
// breakpoint of the lane's own row. (The one-lane variant's kernel does not use it, but its
// instance checks the lane form's operations on any processor.)
TEST(Kernel, LaneFormOfTheControllerMatchesThePreparedControllerBitForBit) {
    constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
    constexpr double kInf = std::numeric_limits<double>::infinity();
    std::vector<ParameterSet> rows = awkward_rows();
    // Breakpoints that coincide at a group's ends: at x = b4 = b5 = b6 a third set fires.
    for (ParameterSet row : {rows[2], rows[4]}) {
        row[4] = row[5] = row[6];
        row[7] = row[8] = row[9];
        rows.push_back(row);
        row[7 + 4] = row[7 + 5] = row[7 + 6];
        row[4] = row[3];
        rows.push_back(row);
    }
    for (Kernel kernel : testing::available_kernels()) {
        std::mt19937 gen(11);
        std::uniform_real_distribution<double> wide(-6, 6);
        long answered = 0;
        long asked = 0;
        for (std::size_t first = 0; first < rows.size(); first += kMaxLanes) {
            BreakpointLanes::Columns<kMaxLanes> columns{};
            std::vector<PreparedController> controllers;
            std::vector<std::vector<double>> inputs(kMaxLanes);
            for (int l = 0; l < kMaxLanes; ++l) {
                const ParameterSet& row = rows[(first + l) % rows.size()];
                controllers.emplace_back(row);
                BreakpointLanes::set(columns, l, row);
                inputs[l] = {kNan, kInf, -kInf, 0, -0.0};
                for (int k = 0; k < 14; ++k) {
                    inputs[l].push_back(row[k]);
                    inputs[l].push_back(std::nextafter(row[k], kInf));
                    inputs[l].push_back(std::nextafter(row[k], -kInf));
                }
                for (int n = 0; n < 20; ++n) {
                    inputs[l].push_back(wide(gen));
                    inputs[l].push_back(wide(gen) / 6);
                }
            }
            const std::size_t n = inputs[0].size();
            for (std::size_t i = 0; i < n; ++i) {
                for (std::size_t j = 0; j < n; ++j) {
                    LaneState st{};
                    for (int l = 0; l < kMaxLanes; ++l) {
                        st.e[l] = inputs[l][(i + l) % n];
                        st.de[l] = inputs[l][j];
                    }
                    const int count = 13;  // a last register only partly live
                    const unsigned rest = with_lane_kernel<kMaxLanes>(kernel, [&](auto variant) {
                        return decltype(variant)::template controller_outputs<BreakpointLanes>(columns, st.e, st.de,
                                                                                                st.m, count);
                    });
                    ASSERT_EQ(rest >> count, 0u) << kernel_name(kernel);
                    for (int l = 0; l < count; ++l) {
                        ++asked;
                        if (((rest >> l) & 1u) != 0 || !controllers[l].regular()) continue;
                        ++answered;
                        ASSERT_TRUE(same_bits(st.m[l], controllers[l].output(st.e[l], st.de[l])))
                            << kernel_name(kernel) << " lane " << l << " row " << (first + l) % rows.size()
                            << " e=" << st.e[l] << " de=" << st.de[l];
                    }
                }
            }
        }
        EXPECT_GT(answered, asked / 4) << kernel_name(kernel);  // the lane form, not only the fallback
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
    for (Kernel kernel : testing::available_kernels()) {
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
                                  std::pair{0, kDefaultLanes}, std::pair{0, kDefaultLanes + 1}}) {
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

namespace fuzzytune {
namespace {

// Gains of the linear references: tuned-looking ones, zero, negative, NaN and infinite.
std::vector<ParameterSet> pd_rows() {
    constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
    constexpr double kInf = std::numeric_limits<double>::infinity();
    const double gains[][3] = {{89, 5.95, 0.2}, {97.79, 7.9, 0.05}, {0, 0, 0}, {-40, 3, 0.5}, {400, 0.5, -0.3},
                               {120, kNan, 0.1}, {kInf, 6, 0.1}, {1e-300, 1e300, 0}, {90, 6, kNan}, {90, 6, 40}};
    std::vector<ParameterSet> rows;
    for (int copy = 0; copy < 3; ++copy) {
        for (const auto& g : gains) {
            ParameterSet row{};
            row[kPdErrorGainSlot] = g[0] * (1 + 0.01 * copy);
            row[kPdRateGainSlot] = g[1];
            row[kPdForceGainSlot] = g[2];
            rows.push_back(row);
        }
    }
    return rows;
}

// The pd's output as written in the issue, and with force=own the estimate run through the
// actuator's lag written out as the reference plant writes the force.
double pd_reference(const ParameterSet& row, bool own, Trajectory& angles) {
    const double ke = row[kPdErrorGainSlot];
    const double kde = row[kPdRateGainSlot];
    const double kf = row[kPdForceGainSlot];
    double estimate = 0;
    return testing::reference_pendulum_with(
        [&](double e, double de) {
            if (!own) {
                return -(ke * e + kde * de);
            }
            const double M = -(ke * e + kde * de) - kf * estimate;
            estimate = testing::next_estimate_written_out(estimate, M);
            return M;
        },
        angles);
}

// Every kernel variant at 1, 8 and 16 lanes, and the scorer on each of `threads`, give the
// rows of `kind` their costs and (the variants) their angle traces bit for bit.
void expect_kernels_give(const std::vector<ParameterSet>& rows, const ControllerKind& kind,
                         const std::vector<double>& costs, const std::vector<Trajectory>& plain,
                         std::initializer_list<int> threads) {
    const int count = static_cast<int>(rows.size());
    for (Kernel kernel : testing::available_kernels()) {
        for (int lanes : {1, 8, 16}) {
            std::vector<ParameterSet> work = rows;
            std::vector<Trajectory> traces(rows.size());
            RangeFeed feed(0, count);
            simulate_rows(work.data(), feed, lanes, kNoStop, traces.data(), kernel, kind);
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
    PopulationStore pop(count);
    for (int n : threads) {
        Scorer scorer(n);
        scorer.set_kind(kind);
        for (int r = 0; r < count; ++r) {
            pop[r] = rows[static_cast<std::size_t>(r)];
        }
        scorer.score(pop, 0, count);
        for (int r = 0; r < count; ++r) {
            ASSERT_TRUE(same_bits(pop[r][kCostSlot], costs[static_cast<std::size_t>(r)])) << n << " threads, row " << r;
        }
    }
}

// The linear references in every kernel variant and lane count, and on the scorer's threads,
// give the run written out formula by formula.
TEST(Kernel, EveryVariantSimulatesTheLinearReferencesAsTheirFormulas) {
    const std::vector<ParameterSet> rows = pd_rows();
    for (const char* name : {"pd", "pd:force=own"}) {
        const ControllerKind kind = find_structure(name)->kind();
        const bool own = kind.uses_estimate();
        std::vector<Trajectory> plain(rows.size());
        std::vector<double> costs;
        for (std::size_t r = 0; r < rows.size(); ++r) {
            costs.push_back(pd_reference(rows[r], own, plain[r]));
            Trajectory angles{};
            ASSERT_TRUE(same_bits(Model_Pendulum(rows[r], &angles, kind), costs[r])) << own << " " << r;
        }
        Trajectory other{};
        EXPECT_FALSE(same_bits(pd_reference(rows[0], !own, other), costs[0])) << "the estimate is not looked at";
        SCOPED_TRACE(name);
        expect_kernels_give(rows, kind, costs, plain, {1, 3});
    }
}

// Rows of a structure drawn in its draw box and put in order, and a few no search gives: a
// parameter not a number, one infinite, all 0.
std::vector<ParameterSet> structure_rows(const ControllerStructure& structure) {
    std::vector<ParameterSet> rows = testing::drawn_rows(structure, 21, 23);
    rows[3][static_cast<std::size_t>(parameter_slot(structure.parameter_count() - 1))] =
        std::numeric_limits<double>::quiet_NaN();
    rows[5][static_cast<std::size_t>(parameter_slot(structure.parameter_count() / 2))] =
        std::numeric_limits<double>::infinity();
    rows[7] = ParameterSet{};
    return rows;
}

// Every structure in every kernel variant and lane count, and on the scorer's threads, gives
// the single-row simulation of its output bit for bit; that simulation is the plant written
// out around the structure's own output (with force=own, the estimate through the nominal lag).
TEST(Kernel, EveryVariantSimulatesEveryStructureAsTheSingleRowSimulation) {
    for (const ControllerStructure* structure : controller_structures()) {
        SCOPED_TRACE(structure->name());
        const ControllerKind kind = structure->kind();
        const std::vector<ParameterSet> rows = structure_rows(*structure);
        std::vector<Trajectory> plain(rows.size());
        std::vector<double> costs;
        for (std::size_t r = 0; r < rows.size(); ++r) {
            Trajectory angles{};
            costs.push_back(Model_Pendulum(rows[r], &angles, kind));
            plain[r] = angles;
            if (r < 4) {
                double estimate = 0;
                Trajectory written{};
                const double cost = testing::reference_pendulum_with(
                    [&](double e, double de) {
                        const double M = structure->output(rows[r], e, de, estimate);
                        estimate = testing::next_estimate_written_out(estimate, M);
                        return M;
                    },
                    written);
                ASSERT_TRUE(same_bits(cost, costs[r])) << "row " << r;
            }
        }
        expect_kernels_give(rows, kind, costs, plain, {3});
    }
}

}  // namespace
}  // namespace fuzzytune
