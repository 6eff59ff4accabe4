/*
 * Runs population_stats over a table of small cost lists and compares the five figures it returns
 * with those written beside each list.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "io/text/StatsFile.hpp"

namespace fuzzytune {
namespace {

TEST(PopulationStats, OrderFreeWithNonNumbersRankedWorstAndLeftOutOfTheSpread) {
    const double nan = NAN;
    const struct {
        const char* what;
        std::vector<double> costs;
        // The figures stand as best, median, mean, deviation, worst: {2, nan, 4} ranks as 2, 4,
        // nan, so the median is 4, while mean 3 and deviation 1 come from 2 and 4.
        PopulationStats expected;
    } cases[] = {
        {"one", {2.5}, {2.5, 2.5, 2.5, 0, 2.5}},
        {"odd count, unsorted", {3, 1, 2}, {1, 2, 2, std::sqrt(2.0 / 3), 3}},
        {"even count: the middle two's mean", {4, 1, 3, 2}, {1, 2.5, 2.5, std::sqrt(1.25), 4}},
        {"a blown-up row", {2, nan, 4}, {2, 4, 3, 1, nan}},
        {"an infinite cost", {INFINITY, 1, 3}, {1, 3, 2, 1, INFINITY}},
    };
    for (const auto& c : cases) {
        const PopulationStats s = population_stats(c.costs);
        EXPECT_EQ(s.best, c.expected.best) << c.what;
        EXPECT_EQ(s.median, c.expected.median) << c.what;
        EXPECT_DOUBLE_EQ(s.mean, c.expected.mean) << c.what;
        EXPECT_DOUBLE_EQ(s.deviation, c.expected.deviation) << c.what;
        // NaN is unequal to itself, so EXPECT_EQ could not pass here.
        if (std::isnan(c.expected.worst)) {
            EXPECT_TRUE(std::isnan(s.worst)) << c.what;
        } else {
            EXPECT_EQ(s.worst, c.expected.worst) << c.what;
        }
    }
}

}  // namespace
}  // namespace fuzzytune
