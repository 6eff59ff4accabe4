/*
 * Runs the pendulum simulation on hand-made parameter rows and checks its angles and its cost.
 * Model_Pendulum fills the trajectory passed by pointer and returns the cost, so the tests can
 * look at single angles, rebuild the cost from them, or follow a NaN from the controller into the
 * angle.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "TestRows.hpp"
#include "base/FixedFormat.hpp"
#include "plant/Model_Pendulum.hpp"

namespace fuzzytune {
namespace {

using testing::even_row;
using testing::make_row;

TEST(ModelPendulum, FirstStepsDoNotDependOnTheRow) {
    const ParameterSet rows[] = {
        even_row(),
        make_row({-5, -4, -4, 0, 1, 5, 5}, {-1, 0.5, 0.2, 0.3, 0.9, 1, 1}, {-50, 0, 0, 1, 2, 3, 50})};
    for (const ParameterSet& row : rows) {
        Trajectory angles{};
        Model_Pendulum(row, &angles);
        EXPECT_EQ(format_fixed(angles[0]), "0.000000");
        EXPECT_EQ(format_fixed(angles[1]), "0.013333");
        // The text above pins six decimals; this bound catches a drift in 4.0 / 300 that the
        // rounding would hide.
        EXPECT_NEAR(angles[1], 4.0 / 300, 1e-15);
    }
}

TEST(ModelPendulum, CostIsTheSumOfAbsoluteAnglesAndRepeatsBitForBit) {
    const ParameterSet row = even_row();
    Trajectory angles{};
    const double cost = Model_Pendulum(row, &angles);
    double sum = 0;
    for (double a : angles) {
        // The comparison below is exact, and floating-point sums depend on the order of adding, so
        // this must go from the first angle to the last.
        sum = std::fabs(0 - a) + sum;
    }
    EXPECT_EQ(cost, sum);
    const double again = Model_Pendulum(row);
    EXPECT_EQ(std::memcmp(&cost, &again, sizeof cost), 0);
}

TEST(ModelPendulum, ControllerThatNeverFiresEndsNotANumber) {
    // Output width zero on every set: every area is 0, so every output is 0/0.
    const ParameterSet row = make_row({-3, -2, -1, 0, 1, 2, 3}, {-3, -2, -1, 0, 1, 2, 3},
                                      {1, 1, 1, 1, 1, 1, 1});
    Trajectory angles{};
    EXPECT_TRUE(std::isnan(Model_Pendulum(row, &angles)));
    EXPECT_FALSE(std::isnan(angles[1]));  // the angle follows two steps behind the force
    EXPECT_TRUE(std::isnan(angles[2]));
}

}  // namespace
}  // namespace fuzzytune
