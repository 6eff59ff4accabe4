#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>
#include <string>

#include "fuzzy/ControllerStructures.hpp"
#include "fuzzy/Inference.hpp"
#include "fuzzy/PreparedController.hpp"

namespace fuzzytune {
namespace {

// What every structure promises about its parameters, whatever it is.
TEST(ControllerStructures, EachDescribesItsParametersWhole) {
    std::set<std::string> names;
    for (const ControllerStructure* structure : controller_structures()) {
        SCOPED_TRACE(structure->name());
        EXPECT_TRUE(names.insert(structure->name()).second) << "two structures of one name";
        EXPECT_EQ(find_structure(structure->name()), structure);
        EXPECT_LE(structure->parameter_count(), kCostSlot);
        int next = 0;
        std::set<std::string> parameters;
        for (const ParameterGroup& g : structure->groups()) {
            EXPECT_EQ(g.first, next) << g.name << " does not follow the group before it";
            EXPECT_GT(g.count, 0);
            EXPECT_LT(g.draw_minimum, g.draw_maximum) << g.name;
            next += g.count;
        }
        EXPECT_EQ(next, structure->parameter_count());
        for (int slot = 0; slot < structure->parameter_count(); ++slot) {
            EXPECT_TRUE(parameters.insert(structure->parameter_name(slot)).second) << slot;
        }
        EXPECT_THROW(structure->group_of(structure->parameter_count()), std::out_of_range);
    }
    EXPECT_EQ(find_structure("no such"), nullptr);
    EXPECT_STREQ(default_structure().name(), "breakpoints");
}

TEST(ControllerStructures, BreakpointsKeepEachGroupAscendingAndAnswerAsTheController) {
    const ControllerStructure& s = default_structure();
    EXPECT_EQ(s.parameter_name(0), "error[0]");
    EXPECT_EQ(s.parameter_name(13), "rate[6]");
    EXPECT_EQ(s.parameter_name(14), "output[0]");
    ParameterSet row{};
    // Each group descending; ordering must not mix the groups.
    for (int slot = 0; slot < kBreakpointCount; ++slot) {
        row[slot] = 100.0 * (slot / kGroupSize) - slot % kGroupSize;
    }
    s.put_in_order(row);
    for (const ParameterGroup& g : s.groups()) {
        for (int i = 1; i < g.count; ++i) {
            EXPECT_LE(row[g.first + i - 1], row[g.first + i]) << g.name << " " << i;
        }
        EXPECT_EQ(row[g.first], 100.0 * (g.first / kGroupSize) - 6) << g.name;
    }
    const ParameterSet shipped{-2, -1, -0.5, 0, 0.5, 1, 2, -1, -0.5, -0.2, 0, 0.2, 0.5, 1,
                               -40, -20, -10, 0, 10, 20, 40, 0};
    for (double e = -2.5; e <= 2.5; e += 0.37) {
        for (double de = -1.2; de <= 1.2; de += 0.29) {
            const double expected = Defuzzification(e, de, shipped);
            const double got = s.output(shipped, e, de);
            EXPECT_EQ(std::memcmp(&expected, &got, sizeof got), 0) << e << " " << de;
        }
    }
}

// The linear reference: its output is -(ke e + kde de) on a grid, through the structure and
// through the prepared form the kernels run, which never claims a lane form for it.
TEST(ControllerStructures, PdAnswersItsFormula) {
    const ControllerStructure* pd = find_structure("pd");
    ASSERT_NE(pd, nullptr);
    EXPECT_EQ(pd->kind(), ControllerKind::pd);
    EXPECT_FALSE(pd->takes_ga_operators());
    EXPECT_EQ(pd->parameter_name(0), "ke");
    EXPECT_EQ(pd->parameter_name(1), "kde");
    ParameterSet row{};
    row[0] = 89;
    row[1] = 5.95;
    const ParameterSet kept = row;
    pd->put_in_order(row);
    EXPECT_EQ(std::memcmp(row.data(), kept.data(), sizeof row), 0);
    const PreparedController prepared(row, ControllerKind::pd);
    EXPECT_FALSE(prepared.regular());
    for (double e = -0.3; e <= 0.3; e += 0.037) {
        for (double de = -3; de <= 3; de += 0.29) {
            const double expected = -(89 * e + 5.95 * de);
            const double got = pd->output(row, e, de);
            EXPECT_EQ(std::memcmp(&expected, &got, sizeof got), 0) << e << " " << de;
            const double lane = prepared.output(e, de);
            EXPECT_EQ(std::memcmp(&expected, &lane, sizeof lane), 0) << e << " " << de;
        }
    }
}

TEST(ControllerStructures, PdWithTheOwnForceEstimateSubtractsItsGainTimesTheEstimate) {
    const ControllerStructure* own = find_structure("pd:force=own");
    ASSERT_NE(own, nullptr);
    EXPECT_TRUE(own->uses_estimate());
    EXPECT_FALSE(find_structure("pd")->uses_estimate());
    EXPECT_EQ(own->parameter_name(2), "kf");
    ParameterSet row{};
    row[0] = 89;
    row[1] = 5.95;
    row[2] = 0.125;
    const PreparedController prepared(row, ControllerKind::pd_own);
    ASSERT_TRUE(prepared.uses_estimate());
    for (double e : {-0.2, 0.0, 0.013}) {
        for (double estimate : {-60.0, 0.0, 12.5}) {
            const double expected = -(89 * e + 5.95 * 0.7) - 0.125 * estimate;
            const double got = own->output(row, e, 0.7, estimate);
            const double lane = prepared.output(e, 0.7, estimate);
            EXPECT_EQ(std::memcmp(&expected, &got, sizeof got), 0) << e << " " << estimate;
            EXPECT_EQ(std::memcmp(&expected, &lane, sizeof lane), 0) << e << " " << estimate;
        }
        const double at_rest = own->output(row, e, 0.7);
        const double expected = -(89 * e + 5.95 * 0.7) - 0.125 * 0.0;
        EXPECT_EQ(std::memcmp(&expected, &at_rest, sizeof at_rest), 0);
    }
}

}  // namespace
}  // namespace fuzzytune
