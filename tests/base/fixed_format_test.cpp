/*
 * Pins format_fixed to the text of printf's "%f", first against literal strings, then against
 * snprintf. The second test gathers edge values, a grid of binary fractions and seeded random
 * doubles into one list, so a failure repeats on every run.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "base/FixedFormat.hpp"

namespace fuzzytune {
namespace {

TEST(FixedFormat, PrintsSixDecimalsAndUnsignedNan) {
    EXPECT_EQ(format_fixed(0), "0.000000");
    EXPECT_EQ(format_fixed(-1.25), "-1.250000");
    EXPECT_EQ(format_fixed(std::numeric_limits<double>::quiet_NaN()), "nan");
    EXPECT_EQ(format_fixed(-std::numeric_limits<double>::quiet_NaN()), "nan");
    EXPECT_EQ(format_fixed(std::numeric_limits<double>::infinity()), "inf");
    EXPECT_EQ(format_fixed(std::numeric_limits<double>::max()).size(), 316u);
}

TEST(FixedFormat, GivesTheBytesOfPrintf) {
    std::mt19937_64 gen(2024);
    std::vector<double> values = {-0.0, 0.0078125, -0.0078125, 2.5e-7, 0.0000005, 1e22, 123456.0000005,
                                  std::numeric_limits<double>::denorm_min(), -std::numeric_limits<double>::infinity(),
                                  std::numeric_limits<double>::max(), std::numeric_limits<double>::lowest()};
    for (int k = 0; k < 30; ++k) {
        for (int m = -300; m <= 300; ++m) {
            // With m = 1 and k = 7 this is 0.0078125, exactly halfway between 0.007812 and
            // 0.007813.
            values.push_back(std::ldexp(m, -k));  // among them every tie at the seventh decimal
        }
    }
    for (int i = 0; i < 20000; ++i) {
        const std::uint64_t bits = gen();
        double v;
        std::memcpy(&v, &bits, sizeof v);
        values.push_back(v);
        // Raw bit patterns are mostly huge or tiny; these stay within 5e7, where the decimals
        // matter.
        values.push_back(std::ldexp(static_cast<double>(gen() % 100000000) - 5e7, -static_cast<int>(gen() % 40)));
    }
    for (double v : values) {
        // printf may write a NaN's sign, which format_fixed drops.
        if (std::isnan(v)) {
            continue;
        }
        // The longest text, for lowest(), takes 317 characters and the terminator.
        char expected[400];
        const int n = std::snprintf(expected, sizeof expected, "%f", v);
        ASSERT_EQ(format_fixed(v), std::string(expected, static_cast<std::size_t>(n)));
    }
}

}  // namespace
}  // namespace fuzzytune
