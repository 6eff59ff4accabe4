/*
 * Holds each controller structure to its contract through the common interface: it is looked up by
 * name, given a parameter row, put in order and asked for an output. The expected numbers come
 * from a formula written out in the test or from Defuzzification, and many are also compared with
 * PreparedController, built from the same row and the structure's kind. Parameters are numbered
 * without gaps while the row also holds the cost, so rows are filled through parameter_slot once a
 * structure reaches past the breakpoints. Where the arithmetic should be identical the comparison
 * is bit for bit; where the order of operations differs it has a tolerance.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>
#include <string>

#include "fuzzy/ControllerStructures.hpp"
#include "fuzzy/Inference.hpp"
#include "fuzzy/PreparedController.hpp"
#include "fuzzy/structures/sugeno/SugenoStructure.hpp"

namespace fuzzytune {
namespace {

// What every structure promises about its parameters, whatever it is.
TEST(ControllerStructures, EachDescribesItsParametersWhole) {
    std::set<std::string> names;
    for (const ControllerStructure* structure : controller_structures()) {
        SCOPED_TRACE(structure->name());
        EXPECT_TRUE(names.insert(structure->name()).second) << "two structures of one name";
        EXPECT_EQ(find_structure(structure->name()), structure);
        EXPECT_LE(structure->parameter_count(), kMaxParameters);
        EXPECT_LE(static_cast<int>(structure->groups().size()), kMaxGroups);
        // The first parameter no group has claimed yet. A gap or an overlap shows as g.first
        // differing from it, and after the last group it has to equal the parameter count.
        int next = 0;
        std::set<std::string> parameters;
        for (const ParameterGroup& g : structure->groups()) {
            EXPECT_EQ(g.first, next) << g.name << " does not follow the group before it";
            EXPECT_GT(g.count, 0);
            EXPECT_LT(g.draw_minimum, g.draw_maximum) << g.name;
            next += g.count;
        }
        EXPECT_EQ(next, structure->parameter_count());
        for (int index = 0; index < structure->parameter_count(); ++index) {
            EXPECT_TRUE(parameters.insert(structure->parameter_name(index)).second) << index;
            // The cost sits inside the row, among the slots, so the numbering has to step over it
            // and still end within the width given for this count.
            EXPECT_NE(parameter_slot(index), kCostSlot);
            EXPECT_LT(parameter_slot(index), row_width(structure->parameter_count()));
        }
        // Its kind crosses to another process as its place in the table.
        EXPECT_EQ(&structure_at(structure_index(structure->kind())), structure);
        // The count itself is the first index past the last group, the nearest value that has to
        // be rejected.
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
        // Gives 0 down to -6, then 100 down to 94, then 200 down to 194, so after ordering the
        // smallest of each group is its hundred less 6.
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
    // The grid runs past the outer breakpoints, -2 and 2 for the error and -1 and 1 for the rate,
    // so the saturated ends are compared as well as the slopes.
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
    EXPECT_FALSE(pd->takes_ga_operators());
    EXPECT_EQ(pd->parameter_name(0), "ke");
    EXPECT_EQ(pd->parameter_name(1), "kde");
    ParameterSet row{};
    row[0] = 89;
    row[1] = 5.95;
    const ParameterSet kept = row;
    // The gains have no order to keep. 89 stands before 5.95, so an ascending sort would swap ke
    // and kde and change the controller; the row must come back byte for byte.
    pd->put_in_order(row);
    EXPECT_EQ(std::memcmp(row.data(), kept.data(), sizeof row), 0);
    const PreparedController prepared(row, pd->kind());
    EXPECT_FALSE(prepared.regular());
    for (double e = -0.3; e <= 0.3; e += 0.037) {
        for (double de = -3; de <= 3; de += 0.29) {
            // Written with the operations in the order the structure must use: for a comparison of
            // bits, even -89 * e - 5.95 * de could be rounded differently.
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
    const PreparedController prepared(row, own->kind());
    ASSERT_TRUE(prepared.uses_estimate());
    for (double e : {-0.2, 0.0, 0.013}) {
        for (double estimate : {-60.0, 0.0, 12.5}) {
            // The estimate's term is subtracted after the negated sum. With e = 0 and an estimate
            // of 12.5 this is -4.165 - 1.5625, about -5.7275.
            const double expected = -(89 * e + 5.95 * 0.7) - 0.125 * estimate;
            const double got = own->output(row, e, 0.7, estimate);
            const double lane = prepared.output(e, 0.7, estimate);
            EXPECT_EQ(std::memcmp(&expected, &got, sizeof got), 0) << e << " " << estimate;
            EXPECT_EQ(std::memcmp(&expected, &lane, sizeof lane), 0) << e << " " << estimate;
        }
        // Called without an estimate, the structure must answer as if the estimate were 0.
        const double at_rest = own->output(row, e, 0.7);
        const double expected = -(89 * e + 5.95 * 0.7) - 0.125 * 0.0;
        EXPECT_EQ(std::memcmp(&expected, &at_rest, sizeof at_rest), 0);
    }
}

// A row of `structure` with parameter k at value(k).
template <class Value>
ParameterSet row_of(const ControllerStructure& structure, Value value) {
    ParameterSet row{};
    for (int k = 0; k < structure.parameter_count(); ++k) {
        // Parameter number and slot agree for the 21 breakpoints and differ beyond them, because
        // the cost lies between: parameter 21 goes to slot 22. The cost's own slot keeps the 0
        // from the initialiser.
        row[static_cast<std::size_t>(parameter_slot(k))] = value(k);
    }
    return row;
}

// Serves both as a whole row for Defuzzification and, indexed by parameter number below
// kBreakpointCount, as a source of values for larger structures. The final 0 is the cost.
const ParameterSet kShipped{-2, -1, -0.5, 0, 0.5, 1, 2, -1, -0.5, -0.2, 0, 0.2, 0.5, 1,
                            -40, -20, -10, 0, 10, 20, 40, 0};

// Compares bits rather than values, so 0.0 and -0.0 differ, and a NaN matches a NaN of the same
// pattern, which == would not allow.
bool same(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

TEST(ControllerStructures, ScaledIsTheBreakpointsControllerBetweenItsGains) {
    const ControllerStructure* scaled = find_structure("scaled");
    ASSERT_NE(scaled, nullptr);
    EXPECT_EQ(scaled->parameter_count(), 24);
    EXPECT_EQ(scaled->parameter_name(21), "gains[0]");
    EXPECT_EQ(scaled->parameter_name(23), "gains[2]");
    // Parameters 21, 22 and 23 become 0.5, 1.5 and 2.5. Three different gains make a mix-up of
    // error, rate and output gain visible in the result.
    const ParameterSet row = row_of(*scaled, [](int k) { return k < kBreakpointCount ? kShipped[k] : 0.5 + k - 21; });
    EXPECT_EQ(row[22], 0.5);  // past the cost's slot
    EXPECT_EQ(row[kCostSlot], 0);
    const PreparedController prepared(row, scaled->kind());
    EXPECT_TRUE(prepared.regular()) << "the lane form computes its fuzzy part";
    for (double e = -2.5; e <= 2.5; e += 0.37) {
        for (double de = -1.2; de <= 1.2; de += 0.29) {
            // The first two gains stretch the inputs before grading and the third the result after
            // it: inputs 2 and 0.4 are graded as 1 and 0.6, and the answer is multiplied by 2.5.
            const double expected = 2.5 * Defuzzification(0.5 * e, 1.5 * de, kShipped);
            EXPECT_TRUE(same(scaled->output(row, e, de), expected)) << e << " " << de;
            EXPECT_TRUE(same(prepared.output(e, de), expected)) << e << " " << de;
        }
    }
    // Gains of 1 give the breakpoints' controller itself.
    const ParameterSet ones = row_of(*scaled, [](int k) { return k < kBreakpointCount ? kShipped[k] : 1.0; });
    EXPECT_TRUE(same(scaled->output(ones, 0.3, -0.2), Defuzzification(0.3, -0.2, kShipped)));
}

// The plain reading of the zero-order Takagi-Sugeno controller: every set's triangle, every
// rule's product weight, the weighted mean over all 25 rules.
double triangle(double x, const double* p, int k) {
    // The outer sets stay at 1 beyond their peaks, so an input off either end still belongs wholly
    // to one set.
    if (k == 0 && x <= p[0]) {
        return 1;
    }
    if (k == 4 && x >= p[4]) {
        return 1;
    }
    // Each set reaches zero at its neighbours' peaks. For peaks -0.3 and -0.1 an input of -0.2
    // gives 0.1 / 0.2 = 0.5 here for the upper set and 0.5 below for the lower. Neighbouring peaks
    // must differ, or the ratio is 0 / 0 at the shared value. A NaN fails each comparison and ends
    // at 0.
    if (k > 0 && x >= p[k - 1] && x <= p[k]) {
        return (x - p[k - 1]) / (p[k] - p[k - 1]);
    }
    if (k < 4 && x >= p[k] && x <= p[k + 1]) {
        return (p[k + 1] - x) / (p[k + 1] - p[k]);
    }
    return 0;
}

// The table is stored by error set, five rates to a set, so entry 5 * i + j belongs to error set i
// and rate set j. The scan visits pairs of zero weight too, trading speed for having no cell
// search that could share a mistake with the tested code.
double plain_sugeno(const double* pe, const double* pr, const double* table, double e, double de) {
    double num = 0;
    double den = 0;
    for (int i = 0; i < 5; ++i) {
        for (int j = 0; j < 5; ++j) {
            const double w = triangle(e, pe, i) * triangle(de, pr, j);
            num += w * table[5 * i + j];
            den += w;
        }
    }
    // The weights add up to 1 apart from rounding. A NaN input leaves them at 0, and the quotient
    // is then NaN.
    return num / den;
}

TEST(ControllerStructures, SugenoIsTheGradeWeightedMeanOfItsTable) {
    const ControllerStructure* sugeno = find_structure("sugeno");
    ASSERT_NE(sugeno, nullptr);
    EXPECT_EQ(sugeno->parameter_count(), 35);
    EXPECT_EQ(sugeno->parameter_name(4), "error[4]");
    EXPECT_EQ(sugeno->parameter_name(5), "rate[0]");
    EXPECT_EQ(sugeno->parameter_name(34), "table[24]");
    const double pe[5] = {-0.3, -0.1, 0, 0.05, 0.3};
    const double pr[5] = {-2, -0.5, 0, 1, 2.5};
    double table[25];
    for (int k = 0; k < 25; ++k) {
        table[k] = std::sin(1.7 * k) * 40;  // far from any plane
    }
    // Spells out the parameter order: 0 to 4 are the error peaks, 5 to 9 the rate peaks, 10 to 34
    // the table.
    const auto value = [&](int k) { return k < 5 ? pe[k] : k < 10 ? pr[k - 5] : table[k - 10]; };
    const ParameterSet row = row_of(*sugeno, value);
    const PreparedController prepared(row, sugeno->kind());
    EXPECT_FALSE(prepared.regular());
    double lowest = 1e9;
    double highest = -1e9;
    for (double e = -0.45; e <= 0.45; e += 0.0173) {
        for (double de = -3.1; de <= 3.1; de += 0.137) {
            const double expected = plain_sugeno(pe, pr, table, e, de);
            const double got = sugeno->output(row, e, de);
            // The two sides sum in different orders, so they may differ by rounding; the tolerance
            // is scaled by 40, the largest size a table entry can have.
            EXPECT_NEAR(got, expected, 1e-12 * 40) << e << " " << de;
            EXPECT_TRUE(same(prepared.output(e, de), got));
            // Partition of unity: each input's grades sum to 1, exactly as the controller takes them.
            for (const auto& [x, p] : {std::pair{e, pe}, std::pair{de, pr}}) {
                // A cell names the lower of two neighbouring sets; left is that set's grade and
                // right the grade of the next, so cell.set + 1 has to be a set as well.
                const SugenoCell cell = sugeno_cell(x, p);
                EXPECT_EQ(cell.left + cell.right, 1.0) << x;
                EXPECT_NEAR(triangle(x, p, cell.set), cell.left, 1e-15) << x;
                EXPECT_NEAR(triangle(x, p, cell.set + 1), cell.right, 1e-15) << x;
            }
            lowest = std::min(lowest, got);
            highest = std::max(highest, got);
        }
    }
    // Bilinear interpolation never leaves the table's range, and at a grid point is its entry.
    EXPECT_GE(lowest, *std::min_element(table, table + 25) - 1e-12);
    EXPECT_LE(highest, *std::max_element(table, table + 25) + 1e-12);
    // At the peaks of error set 2 and rate set 3 one rule has weight 1 and the rest 0, so its
    // entry must come back unrounded.
    EXPECT_TRUE(same(sugeno->output(row, pe[2], pr[3]), table[5 * 2 + 3]));
    EXPECT_TRUE(same(sugeno->output(row, -5, 9), table[4]));  // beyond the outer peaks: the corner
    // With no cell to fall in, a NaN input must come out as NaN and not as a plausible force.
    EXPECT_TRUE(std::isnan(sugeno->output(row, std::nan(""), 0)));
}

TEST(ControllerStructures, SugenoOfAPlaneTableIsThatPlane) {
    const ControllerStructure& sugeno = *find_structure("sugeno");
    const double pe[5] = {-0.4, -0.2, 0, 0.1, 0.4};
    const double pr[5] = {-3, -1, 0, 0.5, 3};
    const auto plane = [](double e, double de) { return -(89 * e + 5.95 * de) + 1.5; };
    const auto value = [&](int k) {
        // Samples the plane at each pair of peaks; k = 13 is table entry 3, error peak 0 with rate
        // peak 3.
        return k < 5 ? pe[k] : k < 10 ? pr[k - 5] : plane(pe[(k - 10) / 5], pr[(k - 10) % 5]);
    };
    const ParameterSet row = row_of(sugeno, value);
    // Interpolation between samples of a plane gives the plane back, uneven peaks included. The
    // grid stays within the outer peaks because beyond them the output is held constant while the
    // plane goes on.
    for (double e = -0.4; e <= 0.4; e += 0.031) {
        for (double de = -3; de <= 3; de += 0.23) {
            EXPECT_NEAR(sugeno.output(row, e, de), plane(e, de), 1e-12) << e << " " << de;
        }
    }
}

TEST(ControllerStructures, SugenoKeepsEachInputsPeaksAscendingAndTheTableAsItIs) {
    const ControllerStructure& sugeno = *find_structure("sugeno");
    ParameterSet row = row_of(sugeno, [](int k) { return 100.0 - k; });
    sugeno.put_in_order(row);
    for (int k = 0; k < 35; ++k) {
        const double v = row[static_cast<std::size_t>(parameter_slot(k))];
        if (k < 10) {
            // The error peaks go in as 100 down to 96 and come out from 96 up; the rate peaks go
            // in as 95 down to 91 and come out from 91 up, which is 86 + k from k = 5.
            EXPECT_EQ(v, k < 5 ? 96 + k : 86 + k) << k;
        } else {
            EXPECT_EQ(v, 100.0 - k) << k;
        }
    }
}

// With force=own every structure's output is its plain output less kf times the estimate,
// kf its last parameter.
TEST(ControllerStructures, OwnForceSubtractsItsGainTimesTheEstimateFromEachStructure) {
    for (const char* name : {"breakpoints", "scaled", "sugeno", "pd"}) {
        SCOPED_TRACE(name);
        const ControllerStructure& plain = *find_structure(name);
        const ControllerStructure* own = find_structure(std::string(name) + ":force=own");
        ASSERT_NE(own, nullptr);
        EXPECT_FALSE(plain.uses_estimate());
        EXPECT_TRUE(own->uses_estimate());
        EXPECT_FALSE(own->takes_ga_operators());
        ASSERT_EQ(own->parameter_count(), plain.parameter_count() + 1);
        EXPECT_EQ(own->parameter_name(plain.parameter_count()), "kf");
        // One function serves four layouts. It tests for the last parameter first, because the
        // branches below would otherwise give kf a gain's or a table entry's value.
        const auto value = [&](int k) {
            if (k == plain.parameter_count()) {
                return 0.125;
            }
            if (std::string(name) == "breakpoints" || std::string(name) == "scaled") {
                return k < kBreakpointCount ? kShipped[k] : 1.25;
            }
            if (std::string(name) == "sugeno") {
                // Both inputs get the peaks -0.4 to 0.4 in steps of 0.2, and the table climbs from
                // -30 to 42.
                return k < 10 ? -0.4 + 0.2 * (k % 5) : 3.0 * k - 60;
            }
            return k == 0 ? 89.0 : 5.95;
        };
        const ParameterSet row = row_of(*own, value);
        const PreparedController prepared(row, own->kind());
        for (double e : {-0.2, 0.0, 0.013}) {
            for (double estimate : {-60.0, 0.0, 12.5}) {
                // The plain structure can read the same row because kf comes after its own
                // parameters and moves none of them.
                const double expected = plain.output(row, e, 0.7) - 0.125 * estimate;
                EXPECT_TRUE(same(own->output(row, e, 0.7, estimate), expected)) << e << " " << estimate;
                EXPECT_TRUE(same(prepared.output(e, 0.7, estimate), expected)) << e << " " << estimate;
            }
            EXPECT_TRUE(same(own->output(row, e, 0.7), plain.output(row, e, 0.7) - 0.125 * 0.0));
        }
    }
}

}  // namespace
}  // namespace fuzzytune
