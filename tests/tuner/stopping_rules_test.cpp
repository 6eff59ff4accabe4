#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <vector>

#include "tuner/StoppingRules.hpp"

namespace fuzzytune {
namespace {

TEST(StoppingRules, WhichRuleIsMetAfterAGeneration) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        StoppingRules rules;
        std::vector<double> best;
        double elapsed;
        std::optional<StopRule> met;
    };
    const Case cases[] = {
        {{}, {5, 5, 5}, 1e9, std::nullopt},
        {{2, {}, {}}, {5, 4}, 0, std::nullopt},         // too few generations to look back on
        {{2, {}, {}}, {5, 4, 4}, 0, std::nullopt},      // lower than two generations before
        {{2, {}, {}}, {5, 4, 4, 4}, 0, StopRule::stall},   // equal is not lower
        {{1, {}, {}}, {5, nan}, 0, StopRule::stall},       // nor is a cost that is not a number
        {{{}, 3.5, {}}, {5, 3.5000001}, 0, std::nullopt},
        {{{}, 3.5, {}}, {5, 3.5}, 0, StopRule::target},
        {{{}, -0.25, {}}, {-1}, 0, StopRule::target},
        {{{}, {}, 2.5}, {5}, 2.4999, std::nullopt},
        {{{}, {}, 2.5}, {5}, 2.5, StopRule::time_limit},
        {{1, 10, 0}, {20, 20}, 0, StopRule::stall},       // several met: one line names the first
    };
    for (const Case& c : cases) {
        EXPECT_EQ(rule_met(c.rules, c.best, c.elapsed), c.met) << c.best.size() << " generations";
    }
}

}  // namespace
}  // namespace fuzzytune
