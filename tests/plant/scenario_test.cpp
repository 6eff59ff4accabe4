/*
 * Checks the scenario simulation and what is built on it. A parameter row and a Scenario go
 * through simulate_scenario into recorded steps, measure reduces the steps to ScenarioMetrics, and
 * summarize ranks the metrics of many scenarios. That one-at-a-time path is held against the
 * tuner's simulation and a reference plant, and then serves as the expected result for lanes,
 * kernels and threads. These comparisons are by bits, because the paths must agree exactly and not
 * just closely. The remaining tests cover the scenario sets and the limits on a scenario's fields.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "ReferencePlant.hpp"
#include "TestRows.hpp"
#include "KernelVariants.hpp"
#include "base/SplitMix64.hpp"
#include "fuzzy/Inference.hpp"
#include "plant/Assessment.hpp"
#include "plant/AssessmentSummary.hpp"
#include "plant/LaneSimulation.hpp"
#include "plant/Model_Pendulum.hpp"
#include "plant/MeasuredPairs.hpp"
#include "plant/ScenarioMetrics.hpp"
#include "plant/ScenarioRun.hpp"
#include "plant/ScenarioSets.hpp"

namespace fuzzytune {
namespace {

constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Equal bits, or both not a number (the tuner's simulation stops at the first NaN angle and
// keeps its sign; the scenario run goes on).
bool same(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0 || (std::isnan(a) && std::isnan(b)); }

// Rows that settle, rows that never do, rows whose rate sets do not ascend, and a row that
// turns NaN on step 2: random breakpoints, each between its predecessor and the group's top.
std::vector<ParameterSet> some_rows() {
    // The fixed seed gives the same rows on each call. The standard fixes the engine's output but
    // not the distribution's, so the rows can differ between standard libraries and no test should
    // count on their exact values.
    std::mt19937 gen(7);
    const auto uniform = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(gen); };
    std::vector<ParameterSet> rows{testing::even_row(),
                                   testing::make_row({-3, -2, -1, 0, 1, 2, 3}, {-3, -2, -1, 0, 1, 2, 3},
                                                     {1, 1, 1, 1, 1, 1, 1})};
    // One top for each group, indexed by g, so a new group needs an entry here.
    const double tops[] = {0.5, 4, 30};
    for (int i = 0; i < 150; ++i) {
        ParameterSet row{};
        for (int g = 0; g < kGroupCount; ++g) {
            double lo = -tops[g];
            for (int k = 0; k < kGroupSize; ++k) {
                // Each draw becomes the lower end of the next, so a group ascends from somewhere
                // above -top and never passes top.
                lo = uniform(lo, tops[g]);
                row[kGroupStarts[g] + k] = lo;
            }
        }
        // Every fourth row gets its rate breakpoints redrawn independently of each other, which
        // breaks the ascending order.
        if (i % 4 == 0) {
            for (int k = 0; k < kGroupSize; ++k) {
                row[kRateSlot + k] = uniform(-0.1, 0.1);
            }
        }
        rows.push_back(row);
    }
    return rows;
}

TEST(ScenarioRun, DefaultScenarioGivesTheTunersAnglesAndCostBitForBit) {
    std::vector<ParameterSet> rows = some_rows();
    std::vector<Trajectory> lane_angles(rows.size());
    RangeFeed feed(0, static_cast<int>(rows.size()));
    // This fills the lane trajectories and writes each row's cost into its kCostSlot, so it has to
    // run before the loop below reads them.
    simulate_rows(rows.data(), feed, kDefaultLanes, kNoStop, lane_angles.data());
    // One record serves all rows. The size check in the loop shows that a run replaces the steps
    // of the run before and does not append to them.
    ScenarioSteps steps;
    int finite = 0;
    for (std::size_t r = 0; r < rows.size(); ++r) {
        Trajectory angles{};
        const double cost = Model_Pendulum(rows[r], &angles);
        simulate_scenario(PreparedController(rows[r]), Scenario{}, steps);
        ASSERT_EQ(steps.size(), kSteps);
        for (int k = 0; k < kSteps; ++k) {
            ASSERT_TRUE(same(steps.angle[k], angles[k])) << "row " << r << " step " << k;
            ASSERT_TRUE(same(steps.angle[k], lane_angles[r][k])) << "row " << r << " step " << k;
        }
        const ScenarioMetrics m = measure(steps, kDefaultBand);
        ASSERT_TRUE(same(m.cost, cost)) << "row " << r;
        ASSERT_TRUE(same(m.cost, rows[r][kCostSlot])) << "row " << r;
        finite += std::isfinite(cost) ? 1 : 0;
    }
    // Both kinds of row must occur, or one half of same() would go untested. The second row from
    // some_rows() is sure to turn NaN, which keeps the count below the number of rows.
    EXPECT_GT(finite, 50);
    EXPECT_LT(finite, static_cast<int>(rows.size()));
}

TEST(ScenarioRun, EveryFieldChangedMatchesTheReference) {
    Scenario s;
    s.start_angle = 0.03;
    s.start_rate = -0.2;
    s.start_force = 60;
    // At a step of 0.01 this is 345.6 steps, which rounds to the nearest whole step, so the field
    // also covers a duration that is no multiple of the step.
    s.duration = 3.456;  // 346 steps
    s.total_mass = 1.7;
    s.centripetal_factor = 0.3;
    s.gravity = 9.81;
    s.actuator_gain = 450;
    s.actuator_damping = -90;
    s.sensor_noise = 2e-3;
    s.noise_seed = 0xDEADBEEFCAFEF00Du;
    s.force_limit = 40;
    ScenarioSteps steps;
    std::vector<double> angles;
    std::vector<double> forces;
    int clamped = 0;
    for (const ParameterSet& row : some_rows()) {
        simulate_scenario(PreparedController(row), s, steps);
        // The reference takes the controller as a callback, so the row is evaluated here by
        // Defuzzification and above by PreparedController. A difference can therefore come from
        // the controller as well as from the plant.
        testing::reference_scenario_with([&](double e, double de) { return Defuzzification(e, de, row); }, s,
                                         angles, forces);
        ASSERT_EQ(steps.size(), 346);
        for (std::size_t k = 0; k < angles.size(); ++k) {
            ASSERT_TRUE(same(steps.angle[k], angles[k])) << k;
            ASSERT_TRUE(same(steps.force[k], forces[k])) << k;
            // Written as a negated comparison so that a NaN force passes: NaN > 40 is false. With
            // <= 40 the rows that turn NaN would fail here.
            ASSERT_FALSE(std::fabs(steps.force[k]) > 40);
            clamped += std::fabs(steps.force[k]) == 40 ? 1 : 0;
        }
    }
    EXPECT_GT(clamped, 100);  // the limit acted
}

TEST(ScenarioRun, NoNoiseDrawsNothingThatChangesABit) {
    Scenario quiet;
    quiet.start_angle = -0.05;
    quiet.duration = 5;
    Scenario other_seed = quiet;
    other_seed.noise_seed = 12345;
    Scenario noisy = quiet;
    noisy.sensor_noise = 1e-3;
    ScenarioSteps a;
    ScenarioSteps b;
    ScenarioSteps c;
    const PreparedController controller(testing::even_row());
    simulate_scenario(controller, quiet, a);
    simulate_scenario(controller, other_seed, b);
    simulate_scenario(controller, noisy, c);
    for (long k = 0; k < a.size(); ++k) {
        ASSERT_TRUE(same(a.angle[k], b.angle[k]) && same(a.force[k], b.force[k])) << k;
        // Without noise the measured error is exactly the negated angle, so the seed must have no
        // influence even on the last bit.
        ASSERT_EQ(a.error[k], 0 - a.angle[k]) << k;
    }
    EXPECT_NE(a.error, c.error);  // the noise reaches the controller ...
    // The noise is the amplitude times a symmetric draw. The seed was left at its default, and the
    // expected value uses a generator seeded with 1, so this also fixes that default.
    EXPECT_EQ(c.error[0], 0 - (c.angle[0] + 1e-3 * SplitMix64(1).symmetric()));
    // ... and the error rate follows from the first measured error and 0 - start_angle.
    EXPECT_EQ(c.error_rate[0], (c.error[0] - 0.05) / kStep);
}

TEST(SplitMix64, GivesThePublishedSequence) {
    SplitMix64 g(0);
    EXPECT_EQ(g.next(), 0xE220A8397B1DCDAFu);
    EXPECT_EQ(g.next(), 0x6E789E6AA1B965F4u);
    // A fresh generator, because g has already moved on two draws.
    SplitMix64 top(0);
    // The shift keeps the top 53 bits, as many as a double holds exactly, and the factor 2^-53
    // brings them into the range from 0 up to but not including 1.
    EXPECT_EQ(top.unit(), static_cast<double>(0xE220A8397B1DCDAFu >> 11) * 0x1p-53);
}

// A record of the given angles with force equal to ten times the angle.
ScenarioSteps record(std::vector<double> angles) {
    // The error and error rate stay empty, so these cases rest on the angles and forces alone.
    ScenarioSteps s;
    s.angle = angles;
    for (double a : angles) {
        s.force.push_back(10 * a);
    }
    return s;
}

TEST(ScenarioMetrics, FromRecordedSteps) {
    // The step at index k counts as time (k + 1) * 0.01. The absolute angles add up to 0.145, and
    // times the step that is an iae of 0.00145. The last angle outside the band of 0.01 is the
    // 0.05 at index 2, so the run settles at index 3, time 0.04. The forces are ten times the
    // angles, which gives an effort of 0.0145.
    const ScenarioMetrics m = measure(record({0.02, -0.05, 0.05, 0.008, -0.009, 0.004, 0.002, -0.001, 0.001, 0.0}), 0.01);
    EXPECT_DOUBLE_EQ(m.cost, 0.145);
    EXPECT_DOUBLE_EQ(m.iae, 0.00145);
    EXPECT_DOUBLE_EQ(m.peak_angle, 0.05);
    EXPECT_DOUBLE_EQ(m.peak_time, 0.02);  // the first of the two peaks
    ASSERT_TRUE(m.settling_time);
    EXPECT_DOUBLE_EQ(*m.settling_time, 0.04);
    EXPECT_DOUBLE_EQ(m.residual, 0.001);  // last ceil(10 / 5) = 2 steps
    EXPECT_TRUE(m.settled);
    EXPECT_FALSE(m.fell);
    EXPECT_DOUBLE_EQ(m.peak_force, 0.5);
    EXPECT_DOUBLE_EQ(m.effort, 0.0145);
    EXPECT_DOUBLE_EQ(m.itae, 0.01 * (0.01 * 0.02 + 0.02 * 0.05 + 0.03 * 0.05 + 0.04 * 0.008 + 0.05 * 0.009 +
                                     0.06 * 0.004 + 0.07 * 0.002 + 0.08 * 0.001 + 0.09 * 0.001));
    EXPECT_DOUBLE_EQ(m.final_angle, 0.0);

    // The settling_time of a case is compared only when settles is true; the 0 in the other cases
    // is a filler.
    struct Case {
        const char* what;
        std::vector<double> angles;
        bool settles;
        double settling_time;
        bool fell;
        bool settled;
        double residual;
    };
    // The residual window is the last fifth of the steps, rounded up. In "settles as the window
    // starts" the excursion is at index 7 of 11, so the band holds from index 8, time 0.09, for
    // exactly the 3 steps of the window. The right-angle and infinite cases have a window of one
    // step and end inside the band, yet they do not settle, because a run that fell never counts
    // as settled. 1.6 lies just beyond pi / 2, about 1.571.
    const Case cases[] = {
        {"ends outside the band", {0, 0, 0.02}, false, 0, false, false, 0.02},
        {"inside from the first step", {0.001, 0.002, -0.003}, true, 0.01, false, true, 0.003},
        // ceil(11 / 5) = 3 steps: the window reaches the excursion 3 steps before the end, so
        // the angle back in the band for the last two steps is no settling.
        {"residual window rounds up", {0, 0, 0, 0, 0, 0, 0, 0, 0.05, 0, 0}, false, 0, false, false, 0.05},
        {"settles as the window starts", {0, 0, 0, 0, 0, 0, 0, 0.05, 0, 0, 0}, true, 0.09, false, true, 0.0},
        {"beyond a right angle", {0.1, 1.6, -3.0, 0.001}, false, 0, true, false, 0.001},
        {"not a number", {0.1, kNan, kNan}, false, 0, true, false, kNan},
        {"infinite", {kInf, 0.001}, false, 0, true, false, 0.001},
    };
    for (const Case& c : cases) {
        const ScenarioMetrics r = measure(record(c.angles), 0.01);
        EXPECT_EQ(r.settling_time.has_value(), c.settles) << c.what;
        // An EXPECT does not end the test, so the optional is checked again before it is read.
        if (c.settles && r.settling_time) {
            EXPECT_DOUBLE_EQ(*r.settling_time, c.settling_time) << c.what;
        }
        EXPECT_EQ(r.fell, c.fell) << c.what;
        EXPECT_EQ(r.settled, c.settled) << c.what;
        EXPECT_EQ(r.settling_time.has_value(), r.settled) << c.what;  // one rule for both
        EXPECT_TRUE(same(r.residual, c.residual)) << c.what << ": " << r.residual;
    }
    // The first NaN is the peak, and stays it.
    const ScenarioMetrics nan_run = measure(record({0.1, kNan, 5}), 0.01);
    // The NaN is at index 1, time 0.02. The finite 5 after it does not take its place, and the sum
    // behind the cost stays NaN.
    EXPECT_TRUE(std::isnan(nan_run.peak_angle));
    EXPECT_DOUBLE_EQ(nan_run.peak_time, 0.02);
    EXPECT_TRUE(std::isnan(nan_run.cost));
}

// Every field of two metrics the same bits, NaN included.
bool same_bits(const ScenarioMetrics& a, const ScenarioMetrics& b) {
    // Stricter than same(): it tells 0.0 from -0.0 and one NaN from another, so the kernels must
    // reproduce even the sign of a NaN.
    const auto bits = [](double x, double y) { return std::memcmp(&x, &y, sizeof x) == 0; };
    // The fields are listed by hand. One added to ScenarioMetrics must be added here too, or a
    // difference in it goes unnoticed. The settling times are read only once both are known to be
    // present or both absent.
    return bits(a.cost, b.cost) && bits(a.iae, b.iae) && bits(a.ise, b.ise) && bits(a.itae, b.itae) &&
           bits(a.peak_angle, b.peak_angle) && bits(a.peak_time, b.peak_time) &&
           a.settling_time.has_value() == b.settling_time.has_value() &&
           (!a.settling_time || bits(*a.settling_time, *b.settling_time)) && bits(a.residual, b.residual) &&
           a.fell == b.fell && a.settled == b.settled && bits(a.final_angle, b.final_angle) &&
           bits(a.peak_force, b.peak_force) && bits(a.effort, b.effort);
}

TEST(Assessment, PairsInLanesRecordTheScenarioRunOnEveryKernel) {
    // Scenarios of different lengths, so that lanes end apart and pairs move between them; a
    // force limit, noise, and rows that fall or turn NaN.
    std::vector<Scenario> scenarios = robust_scenarios(14, 5);
    scenarios.push_back(kick_scenarios().front());
    // 0.04 is 4 steps and 7.5 is 750, so one lane is free again almost at once while another runs
    // on long after.
    scenarios[3].duration = 0.04;
    scenarios[7].duration = 7.5;
    scenarios[8].force_limit = 20;
    scenarios[9].sensor_noise = 0;
    std::vector<ParameterSet> rows = some_rows();
    // Keeps the even row, the row that turns NaN and five random ones. The NaN row at index 1 is
    // needed by the count below and by the threaded assessment at the end.
    rows.resize(7);
    // Filled row by row, with the scenarios inside: row r and scenario s are at r *
    // scenarios.size() + s. The lane results are compared index by index, so they must have the
    // same layout.
    std::vector<ScenarioMetrics> expected;
    ScenarioSteps steps;
    for (const ParameterSet& row : rows) {
        for (const Scenario& scenario : scenarios) {
            simulate_scenario(PreparedController(row), scenario, steps);
            expected.push_back(measure(steps, kDefaultBand));
        }
    }
    int fell = 0;
    int nan = 0;
    for (const ScenarioMetrics& m : expected) {
        fell += m.fell ? 1 : 0;
        nan += std::isnan(m.cost) ? 1 : 0;
    }
    // A NaN run also counts as fallen. Requiring 0 < nan < fell < all therefore ensures that the
    // set holds NaN runs, finite falls and runs that stay up.
    ASSERT_GT(nan, 0);
    ASSERT_GT(fell, nan);
    ASSERT_LT(fell, static_cast<int>(expected.size()));
    const std::vector<PreparedScenario> prepared = prepare_scenarios(scenarios);
    const long longest = longest_scenario(prepared.data(), prepared.size());
    // Working space passed to every call below, so each kernel and lane count also starts from
    // what the previous call left in it.
    std::vector<double> room;
    for (Kernel kernel : testing::available_kernels()) {
        // There are 7 * 15 = 105 pairs, far more than 16 lanes, so lanes have to take on new pairs
        // as they finish. One lane gives the plain sequence.
        for (int lanes : {1, 16}) {
            std::vector<ScenarioMetrics> metrics(expected.size());
            // The same object fills both pair arguments of record_pairs. The results land in the
            // metrics vector it was built on, which must keep its size and place during the call.
            MeasuredPairs pairs(static_cast<long>(metrics.size()), static_cast<long>(scenarios.size()), metrics.data(),
                                kDefaultBand);
            const long simulated = record_pairs(rows.data(), prepared.data(), longest, pairs, pairs, room, lanes, kernel);
            long total = 0;
            for (const PreparedScenario& p : prepared) {
                total += p.steps;
            }
            // The exact step count shows that a pair runs for its scenario's full length, even
            // when it falls or turns NaN early, and that no step past its end is counted.
            EXPECT_EQ(simulated, total * static_cast<long>(rows.size()));
            for (std::size_t i = 0; i < expected.size(); ++i) {
                ASSERT_TRUE(same_bits(metrics[i], expected[i]))
                    << kernel_name(kernel) << ", " << lanes << " lanes, row " << i / scenarios.size()
                    << ", scenario " << i % scenarios.size();
            }
        }
    }
    // A whole assessment shared among threads is the same.
    const InParts on_threads = [](const std::function<void(int, int)>& job) {
        std::vector<std::thread> threads;
        for (int part = 1; part < 3; ++part) {
            threads.emplace_back(job, part, 3);
        }
        job(0, 3);
        for (std::thread& t : threads) {
            t.join();
        }
    };
    const Assessment a = assess(rows[1], scenarios, kDefaultBand, on_threads);
    ASSERT_EQ(a.metrics.size(), scenarios.size());
    for (std::size_t i = 0; i < scenarios.size(); ++i) {
        // rows[1] is the second row, so its expected metrics start at offset scenarios.size().
        ASSERT_TRUE(same_bits(a.metrics[i], expected[scenarios.size() + i])) << "scenario " << i;
    }
}

TEST(AssessmentSummary, NearestRankWithNoSettlingAndNanRankedWorst) {
    std::vector<ScenarioMetrics> ms;
    for (int i = 1; i <= 20; ++i) {
        ScenarioMetrics m;
        m.cost = 21 - i;  // 20 ... 1
        m.residual = i * 0.001;
        m.settling_time = i * 0.1;
        m.peak_force = i;
        m.settled = i <= 15;
        ms.push_back(m);
    }
    // The lost 0.4 now ranks as infinity at rank 20, which moves 2.0 down to rank 19, the 95th
    // percentile. The NaN peak force does the same to 20: the worst becomes NaN and p95 becomes
    // 20.
    ms[3].settling_time.reset();
    ms[4].peak_force = kNan;
    // This scenario stays marked as settled. The two counts are taken separately, so settled is
    // still 15.
    ms[5].fell = true;
    const AssessmentSummary s = summarize(ms);
    EXPECT_EQ(s.count, 20);
    EXPECT_EQ(s.settled, 15);
    EXPECT_EQ(s.fell, 1);
    EXPECT_EQ(s.cost.median, 10);  // rank 10 of 20
    EXPECT_EQ(s.cost.p95, 19);     // rank 19
    EXPECT_EQ(s.cost.worst, 20);
    EXPECT_EQ(s.settling_time.worst, kInf);
    EXPECT_DOUBLE_EQ(s.settling_time.p95, 2.0);
    EXPECT_TRUE(std::isnan(s.peak_force.worst));
    EXPECT_EQ(s.peak_force.p95, 20);

    // With one scenario every rank is 1, so the median and the 95th percentile are the same value.
    const AssessmentSummary one = summarize({ms[0]});
    EXPECT_EQ(one.cost.median, 20);
    EXPECT_EQ(one.cost.p95, 20);
}

TEST(ScenarioSets, KicksAndRobustDraws) {
    const std::vector<Scenario> kicks = kick_scenarios();
    ASSERT_EQ(kicks.size(), 8u);
    EXPECT_EQ(kicks.front().start_force, -200);
    EXPECT_EQ(kicks.back().start_force, 200);
    for (const Scenario& k : kicks) {
        EXPECT_NE(k.start_force, 0);
        EXPECT_EQ(scenario_steps(k.duration), 500);
    }

    const std::vector<Scenario> robust = robust_scenarios(1000, 1);
    ASSERT_EQ(robust.size(), 1000u);
    int negative_kicks = 0;
    for (const Scenario& s : robust) {
        ASSERT_FALSE(scenario_problem(s)) << s.name;
        EXPECT_TRUE(std::fabs(s.start_angle) <= 0.1 && std::fabs(s.start_rate) <= 0.2) << s.name;
        EXPECT_TRUE(std::fabs(s.start_force) >= 50 && std::fabs(s.start_force) < 150) << s.name;
        EXPECT_TRUE(s.total_mass >= 1.2 && s.total_mass < 1.8) << s.name;
        // The damping is negative, so the end that a draw can reach, -80, is the upper one, and
        // the end it stays short of, -120, is the lower one.
        EXPECT_TRUE(s.actuator_damping <= -80 && s.actuator_damping > -120) << s.name;
        EXPECT_TRUE(s.sensor_noise >= 0 && s.sensor_noise < 5e-4) << s.name;
        EXPECT_EQ(s.gravity, kGravity);
        negative_kicks += s.start_force < 0 ? 1 : 0;
    }
    // About 500 of 1000 signs should be negative, with a standard deviation near 16, so these
    // bounds catch a lopsided sign without depending on the exact count.
    EXPECT_GT(negative_kicks, 400);
    EXPECT_LT(negative_kicks, 600);
    // A prefix of a longer set, and fixed values: the draws are documented, so files and other
    // programs can rebuild a set from its seed.
    const std::vector<Scenario> three = robust_scenarios(3, 1);
    // The third scenario is the same in a set of 3 and in one of 1000, so the length asked for
    // does not affect the draws.
    EXPECT_EQ(three[2].noise_seed, robust[2].noise_seed);
    // The start angle uses the very first draw of the seed's generator. Drawing anything before it
    // would change every set rebuilt from a seed.
    EXPECT_EQ(three[0].start_angle, -0.1 + 0.2 * (static_cast<double>(SplitMix64(1).next() >> 11) * 0x1p-53));
    EXPECT_NE(robust_scenarios(1, 2)[0].start_angle, robust[0].start_angle);
}

TEST(ScenarioSets, CornersAreEveryEndOfTheRobustRangesInTheStatedOrder) {
    const std::vector<Scenario> corners = corner_scenarios();
    ASSERT_EQ(corners.size(), 128u);
    // The seven fields in the order of the corner's bits, the first the highest, and their ends.
    struct Field {
        double Scenario::*field;
        double low, high;
    };
    // Low and high mean the factors 0.8 and 1.2, not the numeric order: the damping is negative,
    // so its high end is the smaller number.
    const Field fields[] = {
        {&Scenario::start_angle, -0.1, 0.1},
        {&Scenario::start_rate, -0.2, 0.2},
        {&Scenario::start_force, -150, 150},
        {&Scenario::total_mass, kTotalMass * 0.8, kTotalMass * 1.2},
        {&Scenario::centripetal_factor, kCentripetalFactor * 0.8, kCentripetalFactor * 1.2},
        {&Scenario::actuator_gain, kActuatorGain * 0.8, kActuatorGain * 1.2},
        {&Scenario::actuator_damping, kActuatorDamping * 0.8, kActuatorDamping * 1.2},
    };
    for (std::size_t n = 0; n < corners.size(); ++n) {
        const Scenario& c = corners[n];
        std::string signs;
        for (int k = 0; k < 7; ++k) {
            // Field k is read from bit 6 - k. For n = 5, binary 0000101, the fields 4 and 6 are
            // high, so the name is "corner 6 ----+-+".
            const bool high = (n >> (6 - k) & 1) != 0;
            EXPECT_EQ(c.*fields[k].field, high ? fields[k].high : fields[k].low) << c.name << ", field " << k;
            signs += high ? '+' : '-';
        }
        EXPECT_EQ(c.name, "corner " + std::to_string(n + 1) + " " + signs);
        EXPECT_EQ(c.sensor_noise, 5e-4) << c.name;
        EXPECT_EQ(c.noise_seed, n + 1) << c.name;
        EXPECT_EQ(scenario_steps(c.duration), 500) << c.name;
        EXPECT_EQ(c.gravity, kGravity) << c.name;
        EXPECT_FALSE(c.force_limit.has_value()) << c.name;
        EXPECT_FALSE(scenario_problem(c)) << c.name;
    }
    // They are the ends of what the robust set draws: every draw lies between them.
    for (const Scenario& s : robust_scenarios(1000, 1)) {
        for (const Field& f : fields) {
            // The minimum and maximum are needed for the damping, whose ends are in reverse
            // numeric order.
            EXPECT_GE(s.*f.field, std::min(f.low, f.high)) << s.name;
            EXPECT_LE(s.*f.field, std::max(f.low, f.high)) << s.name;
        }
        EXPECT_LE(s.sensor_noise, 5e-4);
    }
}

TEST(ScenarioProblem, NamesTheField) {
    // The lambdas capture nothing, so they convert to plain function pointers.
    struct Case {
        void (*change)(Scenario&);
        const char* field;
    };
    // 0.004 is 0.4 of a step and rounds to none, while 10000.01 is one step too long. 1e300 has no
    // step count that fits an integer, so the range has to be judged on the double before any
    // conversion.
    const Case cases[] = {
        {[](Scenario& s) { s.duration = 0.004; }, "duration"},
        {[](Scenario& s) { s.duration = 10000.01; }, "duration"},
        {[](Scenario& s) { s.duration = 1e300; }, "duration"},
        {[](Scenario& s) { s.gravity = kInf; }, "gravity"},
        {[](Scenario& s) { s.start_rate = kNan; }, "start_rate"},
        {[](Scenario& s) { s.force_limit = 0; }, "force_limit"},
        {[](Scenario& s) { s.force_limit = kNan; }, "force_limit"},
        {[](Scenario& s) { s.sensor_noise = -1e-3; }, "sensor_noise"},
    };
    for (const Case& c : cases) {
        // Each case starts from a default scenario, so the changed field is the only one that can
        // be named.
        Scenario s;
        c.change(s);
        const auto problem = scenario_problem(s);
        ASSERT_TRUE(problem) << c.field;
        EXPECT_EQ(problem->field, c.field);
    }
    // The shortest and longest durations allowed: 0.005 is half a step and rounds up to one, and
    // 10000 is the upper limit itself.
    Scenario edges;
    edges.duration = 0.005;
    EXPECT_FALSE(scenario_problem(edges));
    edges.duration = 10000;
    EXPECT_FALSE(scenario_problem(edges));
}

}  // namespace
}  // namespace fuzzytune
