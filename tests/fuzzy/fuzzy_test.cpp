/*
 * Pins the fuzzy controller's numbers from its smallest parts outward: the range-checked min and
 * max, the rule table, the membership grades, then the firing table and the final output. A
 * parameter row and two inputs become grades, grades become entries of certainty, error set and
 * rate set, and those entries become one number. Inputs are mostly picked so that grades such as
 * 0.5 and 0.75 are exact in a double and can be compared with EXPECT_EQ.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "TestRows.hpp"
#include "fuzzy/Certainty.hpp"
#include "fuzzy/Inference.hpp"
#include "fuzzy/Membership.hpp"
#include "fuzzy/RuleBase.hpp"

namespace fuzzytune {
namespace {

using testing::even_row;
using testing::make_row;

constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

TEST(Certainty, ClampsEverythingOutsideZeroToOneToZero) {
    EXPECT_EQ(min(0.3, 0.7), 0.3);
    // The range check falls on the operand picked: 1.5 is the smaller of the two but lies above 1,
    // so the result is 0, not 1.
    EXPECT_EQ(min(1.5, 2), 0);
    EXPECT_EQ(max(0.3, -1), 0.3);
    EXPECT_EQ(max(2, 0), 0);
    EXPECT_EQ(max(-0.5, 0), 0);
    // A NaN survives min only as the first operand and never survives max against 0.
    EXPECT_TRUE(std::isnan(min(kNan, 0.5)));
    EXPECT_EQ(min(0.5, kNan), 0.5);
    EXPECT_EQ(max(kNan, 0), 0);
    EXPECT_EQ(min(kInf, 0.4), 0.4);
    EXPECT_EQ(min(-kInf, 0.4), 0);
}

TEST(RuleBase, IsSixMinusBothSetsLimitedToTheOutputSets) {
    for (int e = 0; e < 5; ++e) {
        for (int de = 0; de < 5; ++de) {
            // Two low sets hit the upper limit, 6 - 0 - 0 giving 4, and two high ones the lower, 6
            // - 4 - 4 giving 0.
            const int expected = std::max(0, std::min(4, 6 - e - de));
            EXPECT_EQ(Rule[e][de], expected) << e << "," << de;
        }
    }
}

TEST(Membership, GradesOnEvenlySpacedSets) {
    const ParameterSet row = even_row();
    struct Case {
        double x;
        int k;
        double grade;
    };
    const Case cases[] = {
        {-3, 0, 1},   {-2, 0, 1},  {-1, 0, 0},  {3, 4, 1},    {10, 4, 1},
        {-10, 0, 1},  {-10, 4, 0}, {0.5, 2, 0.5}, {0.5, 3, 0.5}, {0.5, 1, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(certainty_e(c.x, c.k, row), c.grade) << c.x << " in set " << c.k;
        EXPECT_EQ(certainty_de(c.x, c.k, row), c.grade) << c.x << " in set " << c.k;
    }
    // A tenth of the way from breakpoint -3 up to the peak at -2; the tenth is not exact in a
    // double, hence the tolerance.
    EXPECT_NEAR(certainty_e(-2.9, 0, row), 0.1, 1e-12);
}

TEST(Membership, ZeroWidthFlankGradesAsRightAngledTriangle) {
    const ParameterSet row = make_row({-3, -2, -2, 0, 1, 2, 3}, {-3, -2, -1, 0, 1, 2, 3},
                                      {-30, -20, -10, 0, 10, 20, 30});
    EXPECT_EQ(certainty_e(-2, 0, row), 1);
    EXPECT_EQ(certainty_e(-2, 1, row), 0);  // first ratio 0/0
    EXPECT_EQ(certainty_e(-1.5, 0, row), 0);
    // Set 1 falls from -2 to 0, giving 1.5 / 2 = 0.75; set 2 rises over the same span, giving 0.5
    // / 2.
    EXPECT_EQ(certainty_e(-1.5, 1, row), 0.75);
    EXPECT_EQ(certainty_e(-1.5, 2, row), 0.25);
}

TEST(Membership, NonFiniteInputs) {
    const ParameterSet row = even_row();
    for (int k = 0; k < 5; ++k) {
        EXPECT_EQ(certainty_e(kNan, k, row), 0) << k;
        EXPECT_EQ(certainty_de(kNan, k, row), 0) << k;
        EXPECT_EQ(certainty_e(kInf, k, row), k == 4 ? 1 : 0) << k;
        EXPECT_EQ(certainty_de(-kInf, k, row), k == 0 ? 1 : 0) << k;
    }
}

TEST(Inference, FiresFourPairsBetweenPeaks) {
    const FiringTable mu = FuzzySet(0.5, 0.5, even_row());
    const double expected[4][3] = {{0.5, 2, 2}, {0.5, 2, 3}, {0.5, 3, 2}, {0.5, 3, 3}};
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 3; ++j) {
            EXPECT_EQ(mu[i][j], expected[i][j]) << i << "," << j;
        }
    }
    // The pairs weigh 0.5 each and pick rules 2, 1, 1 and 0, balanced about rule 1.
    EXPECT_EQ(Defuzzification(0.5, 0.5, even_row()), -10);
    EXPECT_EQ(Defuzzification(0, 0, even_row()), 0);
}

TEST(Inference, KeepsTheFirstFourPairsWhenMoreFire) {
    // Rate breakpoints that do not ascend let three rate sets fire at once.
    const ParameterSet row = make_row({-3, -2, -1, 0, 1, 2, 3}, {-0.1, 0.05, 0.02, 0.08, 0.03, 0.09, 0.1},
                                      {-30, -20, -10, 0, 10, 20, 30});
    int fired_rate_sets = 0;
    for (int k = 0; k < 5; ++k) {
        fired_rate_sets += certainty_de(0.04, k, row) != 0;
    }
    // Two error sets times three rate sets make six pairs for a table of four; with fewer the
    // overflow would go untested.
    ASSERT_GE(fired_rate_sets, 3);
    // Error sets 2 and 3 fire as well; the table fills up within error set 2.
    const FiringTable mu = FuzzySet(0.5, 0.04, row);
    for (int i = 0; i < 4; ++i) {
        EXPECT_GT(mu[i][0], 0);
        EXPECT_EQ(mu[i][1], 2);
        EXPECT_EQ(mu[i][2], i);
    }
}

TEST(Inference, NothingFiredGivesNotANumber) {
    const FiringTable mu = FuzzySet(kNan, 0, even_row());
    // Set number 0 is also a real set, so the zero certainty alone marks an unused entry.
    for (const auto& entry : mu) {
        EXPECT_EQ(entry[0], 0);
        EXPECT_EQ(entry[1], 0);
        EXPECT_EQ(entry[2], 0);
    }
    EXPECT_TRUE(std::isnan(Defuzzification(kNan, 0, even_row())));
    EXPECT_TRUE(std::isnan(Defuzzification(0, kNan, even_row())));
}

}  // namespace
}  // namespace fuzzytune
