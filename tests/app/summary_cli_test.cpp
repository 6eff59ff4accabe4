/*
 * Checks the side files and side options of a run from the command line: the JSON line of
 * --summary, the table that --compare makes of such lines, the CSV of --stats and the first
 * parents under --start. The usual method is a pair of runs with the same seed, one with the
 * option and one without, whose other outputs must be equal. The summary and CSV are then parsed
 * and held against the log of the same run. The last test compares a fresh summary with the
 * example printed in the manual.
 */
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "RunBinary.hpp"

namespace fuzzytune {
namespace {

using testing::exists;
using testing::kLogName;
using testing::lines_of;
using testing::quote;
using testing::read_file;
using testing::Result;
using testing::run_binary;
using testing::start_binary;
using testing::TempDir;
using testing::write_file;

// The seed is left out so that each test can set its own. The tests below rely on the population
// of 30 for their evaluation counts.
const std::string kRun = "--population 30 --mutants 3 --immigrants 3 --generations 12 --folder . --trace x1.txt";

TEST(SummaryCli, AppendsOneLineDescribingTheRunAndLeavesEveryOtherOutputAsWithout) {
    TempDir plain;
    TempDir summed;
    const Result without = run_binary(plain, "", "--seed 5 --stall 3 " + kRun);
    // This run also differs in its thread count, so the equal outputs below show that neither
    // --summary nor a second thread changes the result.
    const Result with = run_binary(summed, "", "--seed 5 --stall 3 --threads 2 " + kRun + " --summary s.jsonl");
    ASSERT_EQ(without.status, 0) << without.err;
    ASSERT_EQ(with.status, 0) << with.err;
    EXPECT_EQ(with.out, without.out);
    EXPECT_EQ(with.err, without.err);
    const std::string log = read_file(plain / kLogName);
    EXPECT_EQ(read_file(summed / kLogName), log);
    EXPECT_EQ(read_file(summed / "x1.txt"), read_file(plain / "x1.txt"));

    const std::vector<std::string> lines = lines_of(read_file(summed / "s.jsonl"));
    ASSERT_EQ(lines.size(), 1u);
    const nlohmann::json line = nlohmann::json::parse(lines[0]);
    const std::vector<std::string> log_lines = lines_of(log);
    // The setting leaves out seed, threads, folder and trace. Runs that differ only in these share
    // one setting, and --compare puts them in one row.
    EXPECT_EQ(line["setting"], "--population 30 --mutants 3 --immigrants 3 --generations 12 --stall 3");
    EXPECT_EQ(line["method"], "ga");
    EXPECT_EQ(line["seed"], 5);
    EXPECT_EQ(line["generations_run"], static_cast<int>(log_lines.size()));
    // Whether the rule ended the run is the stderr notice's business; the summary agrees.
    const bool stalled = without.err.find("stopped by --stall 3") != std::string::npos;
    EXPECT_EQ(line["stopped_by"], stalled ? "--stall 3" : "finished");
    char cost[32];
    // The log writes costs with six decimals, so the summary's number is brought to the same form
    // before the two are compared as text.
    std::snprintf(cost, sizeof cost, "%f", line["final_cost"].get<double>());
    EXPECT_EQ(cost, log_lines.back());
    // Half of the population of 30 is scored before the first generation and 15 new rows in each
    // one: a run of all 12 generations gives 15 + 180 = 195.
    EXPECT_EQ(line["evaluations"], 15 + 15 * static_cast<int>(log_lines.size()));
    EXPECT_EQ(line["threads"], 2);
    // The wall time differs from run to run, so only its sign can be checked.
    EXPECT_GE(line["wall_seconds"].get<double>(), 0.0);
    EXPECT_EQ(line["version"], "1.0.0");
}

TEST(SummaryCli, ARunOverAScenarioSetNamesTheSetAndItsScoring) {
    // Without the set, the line has no scenario fields (above); with it, runs over different
    // sets must not be compared as one setting.
    TempDir dir;
    const Result r = run_binary(dir, "", "--seed 5 --population 12 --mutants 2 --immigrants 2 --generations 2 "
                                         "--folder . --trace x1.txt --scenarios kicks --settle-weight 0.5 "
                                         "--aggregate max --summary s.jsonl");
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<std::string> lines = lines_of(read_file(dir / "s.jsonl"));
    ASSERT_EQ(lines.size(), 1u);
    const nlohmann::json line = nlohmann::json::parse(lines[0]);
    EXPECT_EQ(line["scenarios"], "kicks");
    // The scoring holds the scenario options alone, and the setting below ends with the same text.
    // The same genetic settings over another set therefore make another setting.
    EXPECT_EQ(line["scoring"], "--scenarios kicks --settle-weight 0.5 --aggregate max");
    EXPECT_EQ(line["setting"], "--population 12 --mutants 2 --immigrants 2 --generations 2 "
                               "--scenarios kicks --settle-weight 0.5 --aggregate max");
}

TEST(SummaryCli, ParallelRunsShareOneFileLineByLine) {
    TempDir dir;
    constexpr int kRuns = 12;
    std::vector<pid_t> runs;
    for (int seed = 1; seed <= kRuns; ++seed) {
        const std::string folder = "r" + std::to_string(seed);
        // Each run gets a folder for its log, trace, stdout and stderr, so that s.jsonl is the one
        // file they all write to.
        ASSERT_EQ(::mkdir((dir / folder).c_str(), 0755), 0);
        // start_binary returns without waiting for the program to end, which lets the runs overlap
        // and append at the same time.
        runs.push_back(start_binary(dir, "",
                                    {"--seed", std::to_string(seed), "--quiet", "--threads", "1", "--population", "30",
                                     "--mutants", "3", "--immigrants", "3", "--generations", "20", "--folder", folder,
                                     "--trace", folder + "/x1.txt", "--summary", "s.jsonl"},
                                    folder + "/out", folder + "/err"));
    }
    for (const pid_t pid : runs) {
        int status = 0;
        // All the runs must have ended before the summary is read, or lines could still be missing
        // from it.
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    // One slot more than there are runs, so that a seed is its own index; slot 0 stays unused and
    // is skipped in the count. A seed beyond the range makes at() throw.
    std::vector<bool> seen(kRuns + 1, false);
    for (const std::string& text : lines_of(read_file(dir / "s.jsonl"))) {
        const nlohmann::json line = nlohmann::json::parse(text);  // throws on a torn line
        seen.at(line["seed"].get<int>()) = true;
    }
    EXPECT_EQ(std::count(seen.begin() + 1, seen.end(), true), kRuns);

    const Result table = run_binary(dir, "", "--compare s.jsonl --plot box.svg");
    ASSERT_EQ(table.status, 0) << table.err;
    const std::vector<std::string> rows = lines_of(table.out);
    // A heading and a single row: the twelve runs differ in seed and folder only and so have one
    // setting. The row begins with the number of runs, right-aligned to five characters.
    ASSERT_EQ(rows.size(), 2u) << table.out;
    EXPECT_EQ(rows[1].substr(0, 5), "   12");
    EXPECT_NE(read_file(dir / "box.svg").find("</svg>"), std::string::npos);
    EXPECT_EQ(table.err, "");

    // The same runs twice, as a sweep repeated into the summary gives: counted, and said.
    write_file(dir / "twice.jsonl", read_file(dir / "s.jsonl") + read_file(dir / "s.jsonl"));
    const Result twice = run_binary(dir, "", "--compare twice.jsonl");
    ASSERT_EQ(twice.status, 0) << twice.err;
    // The repeated lines are counted as runs, 24 in place of 12, and the message on stderr tells
    // how many of them were repeats.
    EXPECT_EQ(lines_of(twice.out)[1].substr(0, 5), "   24");
    EXPECT_EQ(twice.err, "fuzzytune: merged 12 lines as repeats of the setting and seed of an earlier run\n");
}

TEST(SummaryCli, BadSummaryPathsAndFilesAreRefusedWithNothingWritten) {
    TempDir dir;
    // An existing directory, for the case in which the summary's path is not a regular file.
    ASSERT_EQ(::mkdir((dir / "folder").c_str(), 0755), 0);
    // Valid JSON with a setting but none of the other fields, so that the refusal comes from the
    // missing fields and not from the parser.
    write_file(dir / "bad.jsonl", "{\"setting\": \"a\"}\n");
    struct Case {
        std::string args;
        const char* message;
    };
    const std::vector<Case> cases = {
        {"--seed 1 " + kRun + " --summary missing/s.jsonl", "--summary missing/s.jsonl: no such folder missing"},
        {"--seed 1 " + kRun + " --summary folder", "--summary folder: not a regular file"},
        {"--seed 1 " + kRun + " --summary x1.txt", "are the same file"},
        {"--compare missing.jsonl", "--compare missing.jsonl: No such file or directory"},
        {"--compare bad.jsonl --plot p.svg", "bad.jsonl, line 1: lacks"},
        {"--compare bad.jsonl --plot bad.jsonl", "are the same file"},
        {"--compare bad.jsonl --seed 3", "option --seed cannot go with --compare"},
        {"--evaluate bad.jsonl --summary s.jsonl", "option --summary cannot go with --evaluate"},
    };
    for (const Case& c : cases) {
        const Result r = run_binary(dir, "", c.args);
        EXPECT_EQ(r.status, 2) << c.args;
        // An empty standard output shows that the refusal came before a block or table was
        // printed.
        EXPECT_EQ(r.out, "") << c.args;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.args << ": " << r.err;
        // The name missing is in the list because a refused path must not have its folder created
        // either.
        for (const char* written : {kLogName.c_str(), "x1.txt", "s.jsonl", "p.svg", "missing"}) {
            EXPECT_FALSE(exists(dir / written)) << c.args << " wrote " << written;
        }
    }
    // One case names this file as the plot's target too, so it must still hold its old content.
    EXPECT_EQ(read_file(dir / "bad.jsonl"), "{\"setting\": \"a\"}\n");
}

TEST(SummaryCli, AResumedRunSummarisesTheWholeRun) {
    TempDir dir;
    const Result first = run_binary(dir, "", "--seed 8 " + kRun + " --checkpoint c.ckpt");
    ASSERT_EQ(first.status, 0) << first.err;
    // The seed and the other settings come from the checkpoint; only the number of generations is
    // raised, from 12 to 20.
    const Result more = run_binary(dir, "", "--resume c.ckpt --generations 20 --summary s.jsonl");
    ASSERT_EQ(more.status, 0) << more.err;
    const nlohmann::json line = nlohmann::json::parse(read_file(dir / "s.jsonl"));
    EXPECT_EQ(line["seed"], 8);
    EXPECT_EQ(line["generations_run"], 20);
    EXPECT_EQ(line["generations"], 20);
    // 15 + 300 = 315 counts from the first parents on; the 8 generations added after resuming
    // would make only 120.
    EXPECT_EQ(line["evaluations"], 15 + 15 * 20);
}

}  // namespace
}  // namespace fuzzytune

namespace fuzzytune {
namespace {

// A line a generation whose best is the log's, and every other output as without --stats.
TEST(StatsCli, ALineAGenerationBesideAnUnchangedRun) {
    TempDir dir;
    const std::string run = "--seed 3 --population 40 --mutants 4 --immigrants 4 --generations 6 --folder . ";
    const Result plain = run_binary(dir, "", run + "--trace plain.txt");
    ASSERT_EQ(plain.status, 0) << plain.err;
    // Read before the second run, which writes its own log under the same name in this folder.
    const std::string log = read_file(dir / kLogName);
    const Result with = run_binary(dir, "", run + "--trace with.txt --stats s.csv");
    ASSERT_EQ(with.status, 0) << with.err;
    EXPECT_EQ(with.out, plain.out);
    EXPECT_EQ(read_file(dir / "with.txt"), read_file(dir / "plain.txt"));
    EXPECT_EQ(read_file(dir / kLogName), log);

    const std::vector<std::string> lines = lines_of(read_file(dir / "s.csv"));
    // A heading and one line for each of the 6 generations, which is why generation g is found at
    // index g + 1 below.
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(lines[0], "generation,evaluations,best,median,mean,std,worst,elapsed_s");
    const std::vector<std::string> logged = lines_of(log);
    for (int g = 0; g < 6; ++g) {
        std::vector<double> v;
        std::size_t at = 0;
        const std::string& line = lines[static_cast<std::size_t>(g) + 1];
        // A field is taken when the comma behind it is found. The last column, elapsed_s, has no
        // comma behind it and is left out, so 7 of the 8 columns are read, and the one that varies
        // with time is not among them.
        for (std::size_t comma; (comma = line.find(',', at)) != std::string::npos; at = comma + 1) {
            v.push_back(std::strtod(line.substr(at, comma - at).c_str(), nullptr));
        }
        ASSERT_EQ(v.size(), 7u) << line;
        EXPECT_EQ(v[0], g);
        EXPECT_EQ(v[1], 40 + 20 * g) << "half the population at first, then 20 new rows a generation";
        char best[32];
        std::snprintf(best, sizeof best, "%f", v[2]);
        // Put into the log's six-decimal form, the best must be the very text of that generation's
        // log line.
        EXPECT_EQ(best, logged[static_cast<std::size_t>(g)]) << line;
        EXPECT_LE(v[2], v[3]) << line;
    }
    // The stats file is refused together with the pso method, and before the file is created.
    const Result refused = run_binary(dir, "", "--seed 3 --population 40 --generations 2 --folder . --method pso --stats t.csv");
    EXPECT_EQ(refused.status, 2);
    EXPECT_FALSE(exists(dir / "t.csv"));
}

}  // namespace
}  // namespace fuzzytune

namespace fuzzytune {
namespace {

// --start: the first parents are drawn as without it and the last takes the controller's
// breakpoints, so generation 0 holds the controller and the others' best as drawn.
TEST(StartCli, TheFirstParentsHoldTheControllerBesideTheRowsDrawnWithoutIt) {
    TempDir dir;
    const std::string example = std::string(FUZZYTUNE_GOLDEN_DIR) + "/../../examples/robust-controller.json";
    const std::string run = "--seed 3 --population 40 --mutants 4 --immigrants 4 --generations 2 --folder . ";
    const Result plain = run_binary(dir, "", run + "--trace x1.txt");
    const Result started = run_binary(dir, "", run + "--trace x1.txt --start " + example);
    ASSERT_EQ(started.status, 0) << started.err;
    // A block's first line: " Error = BEST   Iteration = 0   Error pop(1) = ...".
    const auto generation_zero = [](const std::string& out) {
        for (const std::string& line : lines_of(out)) {
            if (line.find("Iteration = 0 ") != std::string::npos) {
                return line;
            }
        }
        // Shaped like a real line so that the substr calls below still find their marks; an empty
        // string would make substr(9) throw. The question mark then fails the comparisons, with
        // the text shown.
        return std::string(" Error = ?   Iteration");
    };
    const std::string first = generation_zero(started.out);
    // In generation 0 the best cost is already the loaded controller's own.
    EXPECT_EQ(first.substr(0, first.find("   Iteration")), " Error = 0.349643") << first;
    // The best drawn row without --start is the second best with it.
    const std::string drawn = generation_zero(plain.out);
    // The label takes 9 characters. In " Error = 0.349643   Iteration" the mark stands at 17, so
    // 17 - 9 = 8 characters are the number.
    const std::string best = drawn.substr(9, drawn.find("   Iteration") - 9);
    EXPECT_NE(first.find("Error pop(2) = " + best), std::string::npos) << first << "\n" << drawn;

    const Result refused = run_binary(dir, "", run + "--trace x1.txt --start missing.json");
    EXPECT_EQ(refused.status, 2);
    EXPECT_EQ(refused.err, "fuzzytune: cannot open controller file 'missing.json': No such file or directory\n");
}

}  // namespace
}  // namespace fuzzytune

namespace fuzzytune {
namespace {

// The manual's summary line is what its command gives, the wall time aside.
TEST(SummaryCli, TheManualsExampleLineIsWhatItsCommandWrites) {
    TempDir dir;
    const auto r = run_binary(dir, "", "--population 400 --mutants 40 --immigrants 40 --generations 2000 --stall 200 "
                                       "--seed 7 --threads 4 --folder . --trace x1.txt --summary s.jsonl --quiet");
    ASSERT_EQ(r.status, 0) << r.err;
    const nlohmann::json line = nlohmann::json::parse(read_file(dir / "s.jsonl"));
    std::string manual = read_file(std::string(FUZZYTUNE_GOLDEN_DIR) + "/../../docs/manual.md");
    const std::size_t at = manual.find("```json\n{\"setting\":\"--population 400 --mutants 40");
    ASSERT_NE(at, std::string::npos);
    std::string shown;
    // The first 8 characters found are the opening fence, the word json and the line break, so the
    // copy starts at the brace. It ends at the line break before the closing fence.
    for (std::size_t p = at + 8; p < manual.size() && manual.compare(p, 4, "\n```") != 0; ++p) {
        // The manual breaks the one line over several to fit the page. The breaks are dropped
        // without a space in their place, so a space needed inside a value must stand before or
        // after the break.
        if (manual[p] != '\n') {
            shown += manual[p];
        }
    }
    nlohmann::json expected = nlohmann::json::parse(shown);
    expected.erase("wall_seconds");
    nlohmann::json written = line;
    written.erase("wall_seconds");
    // The objects are compared by key and value, so the order of the fields in the manual does not
    // matter, but a field present on one side only is a failure.
    EXPECT_EQ(written, expected);
}

}  // namespace
}  // namespace fuzzytune
