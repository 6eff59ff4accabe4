/*
 * Checks how requirement text becomes a metric, a statistic, a relation and a limit, and how bad
 * text is refused. One parser serves two layouts, chosen by its last argument: requirements
 * between commas, numbered from 1, or one to a line, named by line number. Good text is compared
 * field by field and then read again from its full form. Bad text must end in a Failure whose
 * message starts with the source and the place, so the wording is part of what these tests fix.
 */
#include <gtest/gtest.h>

#include <string>

#include "TempFiles.hpp"
#include "base/Failure.hpp"
#include "io/requirement/RequirementText.hpp"

namespace fuzzytune {
namespace {

using testing::TempDir;
using testing::write_file;

// Gives the message with which the text is refused, and checks the exit status on the way.
// Accepted text gives an empty string, which fails the callers' comparisons because each expects a
// message. The defaults stand for the command line: that source name, with commas between
// requirements.
std::string refusal(const std::string& text, const std::string& source = "--require", bool lines = false) {
    try {
        (void)parse_requirements(text, source, lines);
    } catch (const Failure& failure) {
        EXPECT_EQ(failure.status(), kExitUsage);
        return failure.what();
    }
    return "";
}

TEST(RequirementText, GoodLinesReadAsTheirFullText) {
    struct Case {
        const char* line;
        const char* text;  // the statistic spelled out, the limit shortest
        Statistic statistic;
        int percent;
        Relation relation;
        double limit;
    };
    // A number without a statistic gets the one that makes the bound hold for all values: max for
    // an upper bound or equality, min for a lower bound. So "residual >= 0" reads as residual.min
    // and "peak_force <= 120" as peak_force.max. The percent stays 0 unless the statistic is a
    // percentile. Spacing, a trailing comment and the way a number is written do not survive into
    // the full text: 1.2e2 comes back as 120.
    const Case cases[] = {
        {"fell.count = 0", "fell.count = 0", Statistic::count, 0, Relation::equal, 0},
        {"settled.share >= 0.995", "settled.share >= 0.995", Statistic::share, 0, Relation::at_least, 0.995},
        {"settled.all=1", "settled.all = 1", Statistic::all, 0, Relation::equal, 1},
        {"  peak_force <= 120  ", "peak_force.max <= 120", Statistic::max, 0, Relation::at_most, 120},
        {"peak_force < 1.2e2", "peak_force.max < 120", Statistic::max, 0, Relation::below, 120},
        {"residual >= 0", "residual.min >= 0", Statistic::min, 0, Relation::at_least, 0},
        {"final_angle > -0.5", "final_angle.min > -0.5", Statistic::min, 0, Relation::above, -0.5},
        {"settling_time.p99 <= 0.5", "settling_time.p99 <= 0.5", Statistic::percentile, 99, Relation::at_most, 0.5},
        {"cost.p1 <= 3", "cost.p1 <= 3", Statistic::percentile, 1, Relation::at_most, 3},
        {"cost.p100 <= 3", "cost.p100 <= 3", Statistic::percentile, 100, Relation::at_most, 3},
        {"itae.median\t<=\t0.25", "itae.median <= 0.25", Statistic::median, 0, Relation::at_most, 0.25},
        {"effort.mean <= 40 # N s", "effort.mean <= 40", Statistic::mean, 0, Relation::at_most, 40},
        {"peak_time = 0.3", "peak_time.max = 0.3", Statistic::max, 0, Relation::equal, 0.3},
    };
    for (const Case& c : cases) {
        const RequirementList list = parse_requirements(c.line, "--require", false);
        // Stops the test here on a wrong count, since the next line takes the first element.
        ASSERT_EQ(list.size(), 1u) << c.line;
        const StatedRequirement& s = list[0];
        EXPECT_EQ(s.text, c.text) << c.line;
        EXPECT_EQ(s.requirement.statistic, c.statistic) << c.line;
        EXPECT_EQ(s.requirement.percent, c.percent) << c.line;
        EXPECT_EQ(s.requirement.relation, c.relation) << c.line;
        EXPECT_EQ(s.requirement.limit, c.limit) << c.line;
        // The full text reads back as the same requirement.
        EXPECT_EQ(parse_requirements(s.text, "again", true)[0].text, s.text);
    }
    // The comma yields two entries in the order written. A force carries its unit, while the count
    // of a verdict has none and holds a null pointer, so the units are compared in different ways.
    const RequirementList two = parse_requirements("fell.count = 0, peak_force <= 120", "--require", false);
    ASSERT_EQ(two.size(), 2u);
    EXPECT_STREQ(two[1].metric, "peak_force");
    EXPECT_STREQ(two[1].unit, "N");
    EXPECT_EQ(two[0].unit, nullptr);
}

TEST(RequirementText, BadLinesAreRefusedNamingWhereAndTheToken) {
    struct Case {
        const char* text;
        const char* message;
    };
    // Each message is only the beginning of the full one, so the lists of metrics and statistics
    // can be cut short. In "cost ==" the first sign is taken as the relation and the second as the
    // value, hence the complaint about '='. A rank is refused for its spelling too: p095 has a
    // leading zero although 95 is in range. A trailing comma opens a second requirement, which is
    // then empty.
    const Case cases[] = {
        {"setling_time <= 0.5", "--require: requirement 1: unknown metric 'setling_time' (the metrics: cost, iae,"},
        {"fell.count = 0, peak_force.worst <= 1",
         "--require: requirement 2: unknown statistic 'worst' (max, min, median, mean, pNN; all, count, share"},
        {"fell <= 0", "--require: requirement 1: 'fell' is a verdict and needs a statistic: fell.all, fell.count or fell.share"},
        {"fell.max <= 0", "--require: requirement 1: statistic 'max' makes no sense for 'fell', a verdict: use all, count or share"},
        {"cost.share <= 1", "--require: requirement 1: statistic 'share' makes no sense for 'cost', a number: use max"},
        {"cost.p0 <= 1", "--require: requirement 1: percentile 'p0' needs a rank from p1 to p100"},
        {"cost.p101 <= 1", "--require: requirement 1: percentile 'p101' needs a rank from p1 to p100"},
        {"cost.p095 <= 1", "--require: requirement 1: percentile 'p095' needs a rank from p1 to p100"},
        {"cost 3", "--require: requirement 1: expected <=, <, >=, > or = after 'cost ', got '3'"},
        {"cost ==", "--require: requirement 1: value '=' is not a finite decimal number"},
        {"cost <=", "--require: requirement 1: missing value after '<='"},
        {"cost <= inf", "--require: requirement 1: value 'inf' is not a finite decimal number"},
        {"cost <= nan", "--require: requirement 1: value 'nan' is not a finite decimal number"},
        {"cost <= 1e999", "--require: requirement 1: value '1e999' is not a finite decimal number"},
        {"cost <= 0x10", "--require: requirement 1: value '0x10' is not a finite decimal number"},
        {"cost <= +1", "--require: requirement 1: value '+1' is not a finite decimal number"},
        {"peak_force <= 120 N", "--require: requirement 1: unexpected 'N' after the value (a value is a plain number in the metric's unit, N)"},
        {"<= 3", "--require: requirement 1: expected a metric, got '<= 3'"},
        {"fell.count = 0,", "--require: requirement 2: empty (requirements go between commas)"},
        {"", "--require: requirement 1: empty"},
    };
    for (const Case& c : cases) {
        const std::string message = refusal(c.text);
        // Searching backwards from position 0 can match only there, so this tests that the message
        // starts with the expected text.
        EXPECT_EQ(message.rfind(c.message, 0), 0u) << c.text << ": " << message;
    }
}

TEST(RequirementText, FileNamesTheLineAndSkipsBlankLinesAndComments) {
    TempDir dir;
    const std::string path = dir / "r.txt";
    // Five lines hold two requirements: a comment, a requirement, two blank lines, one of them
    // with spaces, and a requirement with a comment behind it.
    write_file(path, "# the pole never falls\nfell.count = 0\n\n   \npeak_force <= 120  # N\n");
    const RequirementList list = read_requirements(path, "--require");
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[1].text, "peak_force.max <= 120");

    write_file(path, "fell.count = 0\n\n\nsettling_time.p99 <= 0.5s\n");
    try {
        (void)read_requirements(path, "--require");
        ADD_FAILURE() << "accepted a bad line";
    } catch (const Failure& failure) {
        EXPECT_EQ(std::string(failure.what()), path + ": line 4: value '0.5s' is not a finite decimal number");
    }
    write_file(path, "# nothing but a comment\n");
    // Comments alone are refused like bad text, so a file that demands nothing cannot pass for a
    // met one.
    EXPECT_EQ(refusal(testing::read_file(path), path, true), path + ": holds no requirement");
    try {
        (void)read_requirements(dir / "missing.txt", "--require");
        ADD_FAILURE() << "read a missing file";
    } catch (const Failure& failure) {
        // A file that cannot be opened is blamed on the option that named it, whereas a bad line
        // is blamed on the path. Only the start is compared.
        EXPECT_EQ(std::string(failure.what()).rfind("--require: cannot open requirements file '" + (dir / "missing.txt"), 0), 0u);
    }
    // A comparison makes the value text, not a path.
    EXPECT_FALSE(requirement_file("fell.count=0"));
    EXPECT_TRUE(requirement_file(path));
}

}  // namespace
}  // namespace fuzzytune
