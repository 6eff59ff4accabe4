/*
 * Checks that run summaries survive the trip from RunSummary to a line of text, back to
 * SummaryEntry, into a Comparison and finally into a table or a picture. The early tests build
 * text with summary_line and read it with parse_summary; the comparison tests feed entries to
 * compare_runs and inspect the statistics, the table and the SVG. The last two work on real files
 * in a temporary folder, one with several threads appending at once, one with paths that must be
 * turned down. Failures are recognised by the status and message of the Failure thrown.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "TempFiles.hpp"
#include "base/Failure.hpp"
#include "io/picture/ComparisonPicture.hpp"
#include "io/summary/Comparison.hpp"
#include "io/summary/RunSummary.hpp"
#include "io/summary/SummaryFile.hpp"

namespace fuzzytune {
namespace {

using testing::exists;
using testing::lines_of;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

// Leaves nominal and nominal_time at their defaults, so a test that cares about the fall verdict
// sets them on the returned copy.
RunSummary sample(const std::string& setting, std::uint32_t seed, std::optional<double> cost,
                  const std::string& stopped_by = "finished") {
    RunSummary s;
    s.version = "1.0.0";
    s.setting = setting;
    s.method = "ga";
    s.settings = {40, 4, 4, 20};
    s.seed = seed;
    s.generations_run = 20;
    s.stopped_by = stopped_by;
    s.final_cost = cost;
    return s;
}

// Turns a thrown Failure into its status and a normal return into 0, so that both outcomes compare
// as plain numbers. An exception of another type is not caught here and fails the calling test.
int status_of(const std::function<void()>& action) {
    try {
        action();
    } catch (const Failure& failure) {
        return failure.status();
    }
    return 0;
}

TEST(SummaryLine, ReadsBackWithTheCostExactAndNoneForAMissingOrNonNumberCost) {
    // Seventeen significant digits, so a writer that printed fewer could not give back the same
    // double.
    const double cost = 311.95945012345678;
    const std::string text = summary_line(sample("--population 40", 4294967295u, cost)) +
                             summary_line(sample("--population 40", 2, std::nullopt, "SIGINT")) +
                             summary_line(sample("--population 40", 3, std::numeric_limits<double>::quiet_NaN()));
    ASSERT_EQ(lines_of(text).size(), 3u);
    const std::vector<SummaryEntry> entries = parse_summary(text, "s.jsonl");
    ASSERT_EQ(entries.size(), 3u);
    // The largest 32-bit unsigned value; a reader going through a signed 32-bit number would lose
    // it.
    EXPECT_EQ(entries[0].seed, 4294967295u);
    EXPECT_EQ(entries[0].final_cost, cost);  // bit for bit
    EXPECT_EQ(entries[1].stopped_by, "SIGINT");
    EXPECT_FALSE(entries[1].final_cost);
    // The NaN cost comes back as an empty optional, the same as the cost that was never set.
    EXPECT_FALSE(entries[2].final_cost);
}

TEST(SummaryLine, RefusesLinesThatAreNotRunsNamingTheLineButSkipsAnUnfinishedLastLine) {
    const std::string good = summary_line(sample("a", 1, 2.0));
    // The cut copy has no newline at its end, which marks it as a line still being written. It is
    // dropped without a failure and only the whole line before it counts.
    EXPECT_EQ(parse_summary(good + good.substr(0, 20), "s").size(), 1u);
    struct Case {
        std::string line;
        const char* what;
    };
    // Every bad line below gets a newline in the loop, so none can pass as an unfinished last
    // line. The third has no final_cost key at all, which is refused although a run without a
    // cost, as written by summary_line, is accepted. The seeds -1 and 4294967296 lie just outside
    // the 32-bit unsigned range.
    const std::vector<Case> cases = {
        {"not json", "not a JSON object"},
        {"[1, 2]", "not a JSON object"},
        {R"({"setting": "a", "stopped_by": "finished", "seed": 1})", "lacks"},
        {R"({"setting": "a", "stopped_by": "finished", "seed": -1, "final_cost": 1})", "lacks"},
        {R"({"setting": "a", "stopped_by": "finished", "seed": 4294967296, "final_cost": 1})", "lacks"},
        {R"({"setting": 3, "stopped_by": "finished", "seed": 1, "final_cost": 1})", "lacks"},
    };
    for (const Case& c : cases) {
        try {
            (void)parse_summary(good + c.line + "\n", "s.jsonl");
            // Reached only when the line was accepted, which would otherwise let the case pass
            // silently.
            ADD_FAILURE() << c.line;
        } catch (const Failure& failure) {
            EXPECT_EQ(failure.status(), 2);
            EXPECT_NE(std::string(failure.what()).find("s.jsonl, line 2: "), std::string::npos) << failure.what();
            EXPECT_NE(std::string(failure.what()).find(c.what), std::string::npos) << failure.what();
        }
    }
}

TEST(Comparison, GroupsBySettingInOrderOfAppearanceWithQuartilesAndLeavesOutStoppedRuns) {
    std::vector<SummaryEntry> entries;
    // The costs come unsorted and the two settings alternate with b first, so the expected order
    // b, a can come from neither the alphabet nor the costs.
    for (const double cost : {4.0, 1.0, 3.0, 2.0}) {
        entries.push_back({"b", "finished", 1, cost});
        // A run ended by its stall rule counts as complete, just like "finished"; only the two
        // entries after the loop are left out.
        entries.push_back({"a", "--stall 5", 1, cost * 10});
    }
    // One entry is left out for its signal and one for its missing cost. Setting c has no other
    // run, so it must not appear as an empty group.
    entries.push_back({"a", "SIGTERM", 9, 0.5});
    entries.push_back({"c", "finished", 9, std::nullopt});
    const Comparison c = compare_runs(entries);
    ASSERT_EQ(c.settings.size(), 2u);
    EXPECT_EQ(c.left_out, 2);
    // Three more runs of b with seed 1, three of a; the runs left out repeat nothing.
    EXPECT_EQ(c.repeats, 6);
    EXPECT_EQ(c.settings[0].setting, "b");
    EXPECT_EQ(c.settings[0].costs, (std::vector<double>{1, 2, 3, 4}));
    // Quartiles interpolate between sorted neighbours. With four costs the lower one sits at
    // position 0.25 * 3 = 0.75, giving 1 + 0.75 * (2 - 1) = 1.75; the upper sits at 2.25, giving
    // 3.25.
    EXPECT_DOUBLE_EQ(c.settings[0].lower_quartile, 1.75);
    EXPECT_DOUBLE_EQ(c.settings[0].median, 2.5);
    EXPECT_DOUBLE_EQ(c.settings[0].upper_quartile, 3.25);
    EXPECT_EQ(c.settings[1].costs.front(), 10.0);

    const std::vector<std::string> table = lines_of(comparison_table(c));
    ASSERT_EQ(table.size(), 3u);
    // Row 0 is the heading. The row for b holds the run count, minimum, lower quartile, median,
    // upper quartile, maximum and then the setting, last because its length varies.
    EXPECT_EQ(table[1], "    4      1.000000      1.750000      2.500000      3.250000      4.000000  b");
}

TEST(ComparisonPicture, DrawsOneBoxAndAPointPerRunWithTheSettingsEscaped) {
    std::vector<SummaryEntry> entries;
    for (std::uint32_t seed = 1; seed <= 7; ++seed) {
        entries.push_back({"--method de:F=0.5 <&>", "finished", seed, 300.0 + seed});
        entries.push_back({"--population 4", "finished", seed, 300.0});  // all equal: a flat box
    }
    const std::string svg = render_comparison_picture(compare_runs(entries), "t");
    std::size_t circles = 0;
    // Resuming one character past each hit moves the search on to the next circle; seven seeds for
    // each of two settings make 14.
    for (std::size_t at = svg.find("<circle class=\"run\""); at != std::string::npos;
         at = svg.find("<circle class=\"run\"", at + 1)) {
        ++circles;
    }
    EXPECT_EQ(circles, 14u);
    EXPECT_NE(svg.find("&lt;&amp;&gt;"), std::string::npos);
    EXPECT_EQ(svg.find("<&>"), std::string::npos);
    // The flat box has a spread of zero, where a division by the range would print one of these
    // words. Neither occurs in the settings or labels, so the whole text can be searched.
    EXPECT_EQ(svg.find("nan"), std::string::npos);
    EXPECT_EQ(svg.find("inf"), std::string::npos);
    // A comparison without settings still yields a picture, with a message in place of boxes.
    EXPECT_NE(render_comparison_picture(Comparison{}, "t").find("no finished runs"), std::string::npos);
    // The cost axis has its unit; a setting over a set says its costs are aggregates.
    EXPECT_NE(svg.find(">final cost (rad)</text>"), std::string::npos);
    entries.push_back({"--population 4 --scenarios kicks", "finished", 1, 2.0});
    EXPECT_NE(render_comparison_picture(compare_runs(entries), "t").find(">final cost (rad; over a set, its aggregate score)<"),
              std::string::npos);
}

// A run whose best controller fell on the nominal run (best_nominal "fell") is a cross in
// the box plot, its verdict kept beside its cost through the sorting; lines without the
// field are not marked.
TEST(ComparisonPicture, MarksTheRunsWhoseControllerFell) {
    // The fallen run is first in the text but has the highest cost, so its verdict must move from
    // index 0 to index 3 together with the cost.
    RunSummary fell = sample("a", 1, 312.5);
    fell.nominal = "fell";
    fell.nominal_time = 0.14;
    RunSummary held = sample("a", 2, 0.4);
    held.nominal = "settled";
    // The third line leaves the nominal result unset; the fourth gives it as a number instead of a
    // word. Both are read as runs that did not fall, and neither makes parsing fail.
    const std::string text = summary_line(fell) + summary_line(held) + summary_line(sample("a", 3, 100.0)) +
                             R"({"setting": "a", "stopped_by": "finished", "seed": 4, "final_cost": 5, "best_nominal": 1})" "\n";
    const Comparison c = compare_runs(parse_summary(text, "s"));
    ASSERT_EQ(c.settings.size(), 1u);
    EXPECT_EQ(c.settings[0].costs, (std::vector<double>{0.4, 5, 100, 312.5}));
    EXPECT_EQ(c.settings[0].fell, (std::vector<bool>{false, false, false, true}));
    const std::string svg = render_comparison_picture(c, "t");
    std::size_t crosses = 0;
    for (std::size_t at = svg.find("<path class=\"fell\""); at != std::string::npos; at = svg.find("<path class=\"fell\"", at + 1)) {
        ++crosses;
    }
    EXPECT_EQ(crosses, 2u);  // the run, and the key above the chart
    // Four runs in the group, one of them fallen.
    EXPECT_NE(svg.find(">1 (4, 1 fell)</text>"), std::string::npos);
    EXPECT_NE(svg.find("fell on the nominal run</text>"), std::string::npos);
}

TEST(SummaryFile, ManyWritersAppendWholeLinesThatNeverInterleave) {
    TempDir dir;
    const std::string path = dir / "sweep.jsonl";
    write_file(path, "first\n");
    constexpr int kWriters = 8;
    constexpr int kLines = 100;
    std::vector<std::thread> writers;
    for (int w = 0; w < kWriters; ++w) {
        // The writer's number is captured by value because the loop changes w while the thread
        // runs. The path is captured by reference and outlives the threads, which are joined
        // below.
        writers.emplace_back([&, w] {
            // Long lines, so that a write without the append flag or the lock would show.
            const std::string line = std::string(20000, static_cast<char>('a' + w)) + "\n";
            for (int i = 0; i < kLines; ++i) {
                append_summary_line("--summary", path, line);
            }
        });
    }
    for (std::thread& t : writers) {
        t.join();
    }
    // Read only after all the joins, when no append can be pending: 1 + 8 * 100 = 801 lines.
    const std::vector<std::string> lines = lines_of(read_file(path));
    ASSERT_EQ(lines.size(), 1u + kWriters * kLines);
    EXPECT_EQ(lines[0], "first");
    for (std::size_t i = 1; i < lines.size(); ++i) {
        // The length catches lines that were cut or run together; the next check catches a line of
        // the right length that mixes the letters of two writers.
        ASSERT_EQ(lines[i].size(), 20000u) << "line " << i;
        ASSERT_EQ(lines[i].find_first_not_of(lines[i][0]), std::string::npos) << "line " << i;
    }
}

TEST(SummaryFile, PathsThatCannotTakeALineAreRefusedWithoutCreatingAnything) {
    TempDir dir;
    write_file(dir / "old.jsonl", "x\n");
    ASSERT_EQ(::mkdir((dir / "folder").c_str(), 0755), 0);
    // Opening a FIFO for writing normally blocks until a reader appears, and there is none here,
    // so a check that simply opened the path would hang the test.
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0644), 0);
    EXPECT_EQ(status_of([&] { check_summary_path("--summary", dir / "old.jsonl"); }), 0);
    EXPECT_EQ(status_of([&] { check_summary_path("--summary", dir / "new.jsonl"); }), 0);
    // The check accepts a file that does not exist yet but must not leave an empty one behind.
    EXPECT_FALSE(exists(dir / "new.jsonl"));
    // In order: a parent folder that is missing, a folder, a FIFO, and a path that treats a
    // regular file as a folder.
    for (const std::string& bad : {dir / "missing/s.jsonl", dir / "folder", dir / "fifo", dir / "old.jsonl/s"}) {
        EXPECT_EQ(status_of([&] { check_summary_path("--summary", bad); }), 2) << bad;
    }
    // The same FIFO gives status 1 when appending and 2 when checked beforehand, so callers can
    // tell a failed write from a refused argument.
    EXPECT_EQ(status_of([&] { append_summary_line("--summary", dir / "fifo", "x\n"); }), 1);
    EXPECT_EQ(read_file(dir / "old.jsonl"), "x\n");
}

}  // namespace
}  // namespace fuzzytune
