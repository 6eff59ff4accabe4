#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "tuner/ParetoFront.hpp"

namespace fuzzytune {
namespace {

ParameterSet row_of(double tag) {
    ParameterSet row{};
    row[0] = tag;
    return row;
}

std::vector<double> first_values(const ParetoFront& front) {
    std::vector<double> values;
    for (const FrontEntry& entry : front.entries()) {
        values.push_back(entry.objectives[0]);
    }
    return values;
}

// Offers in order; what stays is every offer no later or earlier one dominates, in order found.
TEST(ParetoFront, KeepsOnlyMutuallyNonDominatedRowsInTheOrderFound) {
    ParetoFront front(2);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const double offers[][2] = {{5, 5}, {3, 7}, {6, 6} /* dominated */, {5, 5} /* same values */,
                                {4, 4} /* drops 5,5 */, {1, nan} /* not a number */, {0.5, inf}, {8, 1}};
    double tag = 0;
    for (const auto& offer : offers) {
        front.offer(row_of(++tag), offer);
    }
    EXPECT_EQ(first_values(front), (std::vector<double>{3, 4, 0.5, 8}));
    for (const FrontEntry& a : front.entries()) {
        for (const FrontEntry& b : front.entries()) {
            EXPECT_FALSE(dominates(a.objectives.data(), b.objectives.data(), 2));
        }
    }
    // The same breakpoints again are the same controller, whatever values they come with.
    const double better[2] = {0, 0};
    front.offer(front.entries()[0].row, better);
    EXPECT_EQ(front.entries().size(), 4u);
}

// Scaled by the front's range, the knee has the smallest sum: for two objectives the point
// furthest below the line through the extremes; ties go to the earlier one.
TEST(ParetoFront, TheKneeIsFurthestBelowTheLineThroughTheExtremes) {
    struct Case {
        std::vector<std::vector<double>> points;
        int knee;
        int second;
    };
    const Case cases[] = {
        {{{0, 10}, {2, 3}, {5, 1}, {10, 0}}, 1, 2},
        {{{0, 100}, {1, 1}, {100, 0}}, 1, 0},
        {{{0, 1}, {1, 0}}, 0, 1},
        {{{0, 9, 9}, {9, 0, 9}, {9, 9, 0}, {3, 3, 3}}, 3, 0},
    };
    for (const Case& c : cases) {
        const int count = static_cast<int>(c.points[0].size());
        ParetoFront front(count);
        double tag = 0;
        for (const auto& point : c.points) {
            front.offer(row_of(++tag), point.data());
        }
        ASSERT_EQ(front.entries().size(), c.points.size());
        EXPECT_EQ(front.knee(), c.knee);
        EXPECT_EQ(front.knee(front.knee()), c.second);
    }
    EXPECT_EQ(ParetoFront(2).knee(), -1);
}

TEST(ParetoFront, TheReferencePointIsTheWorstFirstValuesWithATenthOfTheRange) {
    const double inf = std::numeric_limits<double>::infinity();
    // Rows side by side: (2, 5), (12, 5), (inf, 5).
    const std::vector<double> values{2, 5, 12, 5, inf, 5};
    EXPECT_EQ(reference_point(values, 2), (std::vector<double>{13, 5.5}));
    EXPECT_EQ(reference_point({0, inf}, 2), (std::vector<double>{1, 1}));
}

}  // namespace
}  // namespace fuzzytune
