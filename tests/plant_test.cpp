/*
 * Checks the pendulum simulation and the way its angles reach a text file. Model_Pendulum fills a
 * trajectory, format_fixed turns numbers into text with six decimals, and the trace functions
 * write one angle to a line. The formatter is held against snprintf over a wide range of values.
 * The TraceFile test depends on the order of its calls, because the object remembers what it last
 * wrote and skips an unchanged trajectory.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "TestRows.hpp"
#include "base/FixedFormat.hpp"
#include "plant/Model_Pendulum.hpp"
#include "io/text/TraceFile.hpp"

namespace fuzzytune {
namespace {

using testing::even_row;
using testing::make_row;

TEST(ModelPendulum, FirstStepsDoNotDependOnTheRow) {
    // The second row has repeated breakpoints and a middle group that does not ascend, yet its
    // first two angles must equal those of the even row.
    const ParameterSet rows[] = {
        even_row(),
        make_row({-5, -4, -4, 0, 1, 5, 5}, {-1, 0.5, 0.2, 0.3, 0.9, 1, 1}, {-50, 0, 0, 1, 2, 3, 50})};
    for (const ParameterSet& row : rows) {
        Trajectory angles{};
        Model_Pendulum(row, &angles);
        EXPECT_EQ(format_fixed(angles[0]), "0.000000");
        EXPECT_EQ(format_fixed(angles[1]), "0.013333");
        EXPECT_NEAR(angles[1], 4.0 / 300, 1e-15);
    }
}

TEST(ModelPendulum, CostIsTheSumOfAbsoluteAnglesAndRepeatsBitForBit) {
    const ParameterSet row = even_row();
    Trajectory angles{};
    const double cost = Model_Pendulum(row, &angles);
    double sum = 0;
    for (double a : angles) {
        sum = std::fabs(0 - a) + sum;
    }
    EXPECT_EQ(cost, sum);
    // This call passes no trajectory, so it also shows that recording the angles does not alter
    // the cost.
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

TEST(FixedFormat, PrintsSixDecimalsAndUnsignedNan) {
    EXPECT_EQ(format_fixed(0), "0.000000");
    EXPECT_EQ(format_fixed(-1.25), "-1.250000");
    EXPECT_EQ(format_fixed(std::numeric_limits<double>::quiet_NaN()), "nan");
    // The sign of a NaN is dropped, whereas printf may print it as "-nan".
    EXPECT_EQ(format_fixed(-std::numeric_limits<double>::quiet_NaN()), "nan");
    EXPECT_EQ(format_fixed(std::numeric_limits<double>::infinity()), "inf");
    // The largest double has 309 digits before the point; the point and six decimals make 316.
    EXPECT_EQ(format_fixed(std::numeric_limits<double>::max()).size(), 316u);
}

TEST(FixedFormat, GivesTheBytesOfPrintf) {
    std::mt19937_64 gen(2024);
    std::vector<double> values = {-0.0, 0.0078125, -0.0078125, 2.5e-7, 0.0000005, 1e22, 123456.0000005,
                                  std::numeric_limits<double>::denorm_min(), -std::numeric_limits<double>::infinity(),
                                  std::numeric_limits<double>::max(), std::numeric_limits<double>::lowest()};
    for (int k = 0; k < 30; ++k) {
        // Such fractions are exact in binary, so real ties occur: 0.0078125 lies midway between
        // two six-decimal values and prints as 0.007812, the even neighbour.
        for (int m = -300; m <= 300; ++m) {
            values.push_back(std::ldexp(m, -k));  // among them every tie at the seventh decimal
        }
    }
    for (int i = 0; i < 20000; ++i) {
        const std::uint64_t bits = gen();
        double v;
        // Random bits reach all exponents, infinities and NaN. Copying the bytes avoids reading an
        // integer through a double pointer, which the language does not allow.
        std::memcpy(&v, &bits, sizeof v);
        values.push_back(v);
        // Adds numbers of everyday size, which random bits seldom give. The order of the two gen()
        // calls is unspecified, so the values may differ between compilers.
        values.push_back(std::ldexp(static_cast<double>(gen() % 100000000) - 5e7, -static_cast<int>(gen() % 40)));
    }
    for (double v : values) {
        // The formatter prints NaN without a sign and so differs from printf on purpose.
        if (std::isnan(v)) {
            continue;
        }
        // The longest text is a minus sign and 316 characters, so 400 leaves room for the
        // terminator.
        char expected[400];
        const int n = std::snprintf(expected, sizeof expected, "%f", v);
        ASSERT_EQ(format_fixed(v), std::string(expected, static_cast<std::size_t>(n)));
    }
}

TEST(TraceFile, WritesTwoHundredLinesAndReportsAnUnwritablePath) {
    const std::string path = ::testing::TempDir() + "/trace_test.txt";
    Trajectory angles{};
    Model_Pendulum(even_row(), &angles);
    // An empty MaybeFailure means that the file was written.
    ASSERT_FALSE(write_trajectory_file(path, angles));
    std::ifstream in(path);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), kSteps);
    // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
    EXPECT_EQ(text.rfind("0.000000\n0.013333\n", 0), 0u);

    const MaybeFailure failure = write_trajectory_file("/nonexistent-dir/x1.txt", angles);
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->status(), kExitIo);
    EXPECT_NE(std::string(failure->what()).find("/nonexistent-dir/x1.txt"), std::string::npos) << failure->what();
}

std::string file_text(const std::string& path) {
    std::ifstream in(path);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(TraceFile, RewritesOnlyAChangedTrajectoryAndRetriesAfterAFailure) {
    const std::string dir = ::testing::TempDir() + "/trace_rewrite";
    const std::string path = dir + "/t.txt";
    // A folder left by an earlier run would let the first write succeed, and that write has to
    // fail.
    std::filesystem::remove_all(dir);
    Trajectory first{};
    Model_Pendulum(even_row(), &first);
    Trajectory second = first;
    // Differs from the first only in the sign of the last angle, so the check for a change must
    // look at the whole trajectory and at signs.
    second[199] = -second[199];

    std::FILE* err = std::tmpfile();
    TraceFile trace(path, err);
    trace.write(first);  // the folder is missing: fails
    std::filesystem::create_directory(dir);
    // The failed attempt must not be remembered as written, or this call would be skipped.
    trace.write(first);  // same trajectory, written this time
    const std::string first_text = file_text(path);
    EXPECT_EQ(std::count(first_text.begin(), first_text.end(), '\n'), kSteps);

    // The marker shows whether a write took place. The temporary stream closes at the end of the
    // statement, so the text is in the file before the next call.
    std::ofstream(path) << "marker";
    trace.write(first);
    EXPECT_EQ(file_text(path), "marker");  // unchanged trajectory: the file is left alone
    trace.write(second);
    EXPECT_NE(file_text(path), first_text);
    // The comparison is with the last trajectory written, so going back to an earlier one is a
    // change and rewrites the file.
    trace.write(first);
    EXPECT_EQ(file_text(path), first_text);
    std::fclose(err);
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace fuzzytune
