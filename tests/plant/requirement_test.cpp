/*
 * Checks how requirements on a set of scenario metrics are judged. A requirement reduces one
 * metric field to a statistic, compares that with a limit, and yields the value, whether it was
 * met, the size of the miss and the index of the worst scenario. The verdict is compared with
 * numbers worked out by hand, with the figures summarize gives for the same metrics, and with the
 * fixed outcome for NaN.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "plant/AssessmentSummary.hpp"
#include "plant/Requirement.hpp"

namespace fuzzytune {
namespace {

constexpr double kNone = std::numeric_limits<double>::infinity();

// Five scenarios whose statistics are worked out by hand below.
std::vector<ScenarioMetrics> five_scenarios() {
    const double settling[] = {0.2, 0.4, kNone, 0.3, 0.1};
    const double force[] = {80, 130, 95, 110, 60};
    const bool fell[] = {false, true, false, false, true};
    const bool settled[] = {true, false, false, true, true};
    std::vector<ScenarioMetrics> metrics(5);
    for (std::size_t i = 0; i < 5; ++i) {
        // An infinite entry leaves the optional empty. The statistics rank such a scenario as
        // infinity, which is why the maximum settling time of this set is kNone.
        if (settling[i] != kNone) {
            metrics[i].settling_time = settling[i];
        }
        metrics[i].peak_force = force[i];
        metrics[i].fell = fell[i];
        metrics[i].settled = settled[i];
    }
    return metrics;
}

// The percent comes last here, unlike in Requirement, so that it can default to 0 for statistics
// other than a percentile.
Requirement req(MetricField metric, Statistic statistic, Relation relation, double limit, int percent = 0) {
    return Requirement{metric, statistic, percent, relation, limit};
}

TEST(Requirements, VerdictMatchesHandComputedStatistics) {
    using M = ScenarioMetrics;
    // A miss is measured relative to the limit: 130 against 120 gives 10 / 120. A count with limit
    // 0 is divided by the number of scenarios instead, so 2 falls give 2 / 5. The worst index is
    // -1 when the requirement is met. The mean is 475 / 5 = 95, which misses a strict limit of 95
    // with a violation of 0.
    struct Case {
        Requirement requirement;
        double value;
        bool met;
        double violation;
        long worst;
    };
    // Sorted: settling 0.1 0.2 0.3 0.4 none; force 60 80 95 110 130.
    const Case cases[] = {
        {req(&M::fell, Statistic::count, Relation::equal, 0), 2, false, 2.0 / 5, 1},  // a count misses by a share
        {req(&M::peak_force, Statistic::max, Relation::at_most, 120), 130, false, 10.0 / 120, 1},
        {req(&M::peak_force, Statistic::mean, Relation::below, 95), 95, false, 0, 1},  // strict, missed at the limit
        {req(&M::settling_time, Statistic::median, Relation::at_most, 0.3), 0.3, true, 0, -1},  // rank ceil(2.5) = 3
        {req(&M::settling_time, Statistic::percentile, Relation::at_most, 0.5, 80), 0.4, true, 0, -1},  // rank 4
        {req(&M::settling_time, Statistic::max, Relation::at_most, 0.5), kNone, false, kViolationCap, 2},
        {req(&M::settled, Statistic::share, Relation::at_least, 0.6), 0.6, true, 0, -1},
        {req(&M::settled, Statistic::all, Relation::equal, 1), 0, false, 1, 1},  // the first that did not settle
        {req(&M::peak_force, Statistic::min, Relation::at_least, 70), 60, false, 10.0 / 70, 4},
        {req(&M::peak_force, Statistic::percentile, Relation::above, 79, 40), 80, true, 0, -1},  // rank 2
        {req(&M::fell, Statistic::count, Relation::at_most, 0), 2, false, 2.0 / 5, 1},
    };
    std::vector<Requirement> all;
    for (const Case& c : cases) {
        all.push_back(c.requirement);
    }
    const std::vector<ScenarioMetrics> metrics = five_scenarios();
    const Verdict verdict = judge(all, metrics);
    ASSERT_EQ(verdict.results.size(), std::size(cases));
    double violation = 0;
    long met = 0;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const RequirementResult& r = verdict.results[i];
        EXPECT_EQ(r.value, cases[i].value) << i;
        EXPECT_EQ(r.met, cases[i].met) << i;
        EXPECT_DOUBLE_EQ(r.violation, cases[i].violation) << i;
        EXPECT_EQ(r.worst, cases[i].worst) << i;
        // Summed in the order of the requirements, because the total is compared exactly below.
        violation = violation + r.violation;
        met += r.met ? 1 : 0;
    }
    EXPECT_EQ(verdict.met, met);
    EXPECT_FALSE(verdict.all_met());
    EXPECT_EQ(verdict.violation, violation);

    // A row's standing is the verdict's summed violation, or kMeetsAll when every one holds.
    std::vector<double> scratch(metrics.size());
    EXPECT_EQ(standing(all, metrics.data(), 5, scratch.data()), verdict.violation);
    // Cases 3 and 6 are both met. A strict miss can have violation 0, so a sum of zero would not
    // by itself show that everything holds; standing returns kMeetsAll for that.
    const std::vector<Requirement> met_only = {cases[3].requirement, cases[6].requirement};
    EXPECT_EQ(standing(met_only, metrics.data(), 5, scratch.data()), kMeetsAll);
    EXPECT_TRUE(judge(met_only, metrics).all_met());
}

TEST(Requirements, StatisticsAreTheAssessmentSummarysNumbers) {
    using M = ScenarioMetrics;
    // Ties, a NaN (ranked above everything) and settling times of none.
    std::vector<ScenarioMetrics> metrics(23);
    for (std::size_t i = 0; i < metrics.size(); ++i) {
        ScenarioMetrics& m = metrics[i];
        // The factor 7 runs through all 11 residues, so over 23 scenarios each cost occurs at
        // least twice.
        m.cost = static_cast<double>((i * 7) % 11);
        m.residual = i == 5 ? std::nan("") : 0.001 * static_cast<double>((i * 5) % 13);
        // Scenarios 0, 6, 12 and 18 get no settling time. That leaves 19 finite values, so the
        // 95th percentile, rank ceil(0.95 * 23) = 22, is already infinite, while the median at
        // rank 12 is finite.
        if (i % 6 != 0) {
            m.settling_time = 0.01 * static_cast<double>((i * 3) % 17);
        }
        m.peak_force = 50 + static_cast<double>((i * 13) % 19);
    }
    const AssessmentSummary summary = summarize(metrics);
    const std::pair<MetricField, const Spread*> shown[] = {{&M::cost, &summary.cost},
                                                           {&M::residual, &summary.residual},
                                                           {&M::settling_time, &summary.settling_time},
                                                           {&M::peak_force, &summary.peak_force}};
    // NaN is unequal to itself, and the largest residual is NaN on both sides, so that pair needs
    // its own test. Infinities compare equal as they are.
    const auto same = [](double a, double b) { return (std::isnan(a) && std::isnan(b)) || a == b; };
    for (const auto& [field, spread] : shown) {
        // Only the values are read from this verdict, so the relation and the limit of 0 have no
        // bearing on the result.
        const Verdict v = judge({req(field, Statistic::median, Relation::at_most, 0),
                                 req(field, Statistic::percentile, Relation::at_most, 0, 95),
                                 req(field, Statistic::max, Relation::at_most, 0)},
                                metrics);
        EXPECT_TRUE(same(v.results[0].value, spread->median));
        EXPECT_TRUE(same(v.results[1].value, spread->p95));
        EXPECT_TRUE(same(v.results[2].value, spread->worst));
    }
    const Verdict fell = judge({req(&M::fell, Statistic::count, Relation::equal, 0),
                                req(&M::settled, Statistic::count, Relation::equal, 0)},
                               metrics);
    EXPECT_EQ(fell.results[0].value, summary.fell);
    EXPECT_EQ(fell.results[1].value, summary.settled);
}

TEST(Requirements, NotANumberFailsEveryComparisonAtTheCap) {
    using M = ScenarioMetrics;
    std::vector<ScenarioMetrics> metrics(3);
    // NaN ranks above the other two, so it becomes the maximum and index 1 the worst. It must fail
    // at_least and above as well, although it ranks highest.
    metrics[1].peak_force = std::nan("");
    for (Relation relation : {Relation::at_most, Relation::below, Relation::at_least, Relation::above, Relation::equal}) {
        const Verdict v = judge({req(&M::peak_force, Statistic::max, relation, 100)}, metrics);
        EXPECT_FALSE(v.results[0].met);
        EXPECT_EQ(v.results[0].violation, kViolationCap);
        EXPECT_EQ(v.results[0].worst, 1);
    }
}

}  // namespace
}  // namespace fuzzytune
