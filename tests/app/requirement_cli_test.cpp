/*
 * Exercises the program's --require, --check and --until-met options from the outside, by running
 * it with run_binary and inspecting exit status, stdout, stderr and the files it leaves. A test
 * first prepares its own TempDir, with the inputs or the output folder that the command names by
 * relative path, then runs one or more commands there and compares the results. Evaluation prints
 * its verdict on stdout, while tuning reports it on stderr. The statuses expected are 0 for
 * success, 2 for a refused command and 3 for a requirement that fails under --check. The tests
 * share constant command fragments but no mutable state, so they can run in any order.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "RunBinary.hpp"

namespace fuzzytune {
namespace {

using testing::exists;
using testing::lines_of;
using testing::read_file;
using testing::run_binary;
using testing::TempDir;
using testing::write_file;

// A controller tuned over drawn scenarios: on the eight kicks it settles in 0.1 ... 0.28 s
// (0.22 s at the 75th percentile), with a peak force of 106.717 N at the -200 N kick.
const char* const kRowText =
    "-9.835994188097779  -9.7994584348846  -2.5621355750872157  -0.03901410913875442  0.14537586693476248  "
    "2.1694144613775244  6.737023396194381\n"
    "-2.999679277641569  -2.8514504844036783  -2.1716723871849357  -1.123733768070906  1.0289933726410438  "
    "2.8109281335658762  2.999983516301132\n"
    "-21.271193904838423  -18.073717979189034  -6.522566419247376  17.39254476541676  22.471528319563838  "
    "22.70062837815961  87.77351532007435\n";

// Names row.txt relative to the run's directory, so a test must write kRowText there first. It is
// a plain char pointer: appending a literal needs std::string(kKicks), whereas adding a
// std::string works directly.
const char* const kKicks = "--evaluate row.txt --scenarios kicks";

// Repeats one evaluation with different output options and cross-checks the results: stdout
// against a run without requirements, the JSON report against stdout, then the CSV, and last the
// exit status under --check.
TEST(Requirements, EvaluationPrintsTheVerdictTheReportAgreesWithAndCheckGates) {
    TempDir dir;
    write_file(dir / "row.txt", kRowText);
    // One requirement holds and two fail, which gives "1 of 3" below. peak_force names no
    // statistic here; the verdict shows it resolved to peak_force.max, the one that bounds all
    // scenarios from above.
    const std::string failing = " --require 'fell.count = 0, peak_force <= 100, settling_time.p75 <= 0.2'";
    const auto plain = run_binary(dir, "", kKicks);
    const auto r = run_binary(dir, "", kKicks + failing + " --report r.json");
    ASSERT_EQ(r.status, 0) << r.err;  // without --check the verdict is only shown
    EXPECT_EQ(r.err, "");
    // The assessment as without requirements, then a blank line and one line a requirement.
    ASSERT_EQ(r.out.rfind(plain.out + "\n", 0), 0u) << r.out;
    // The extra 1 skips the newline that forms the blank line, so the remainder starts at the
    // first verdict line.
    const std::vector<std::string> verdict = lines_of(r.out.substr(plain.out.size() + 1));
    // Three requirements and the closing count make four. This is an ASSERT because the lines
    // below index up to verdict[3].
    ASSERT_EQ(verdict.size(), 4u) << r.out;
    EXPECT_EQ(verdict[0], "PASS  fell.count = 0: 0 (limit 0)");
    // rfind(text, 0) can match at position 0 alone, so comparing it with 0 is a "starts with"
    // test. The scenario's JSON after the brace is left open here and parsed further down.
    EXPECT_EQ(verdict[1].rfind("FAIL  peak_force.max <= 100: 106.717 N (limit 100 N); worst: scenario 1 {", 0), 0u)
        << verdict[1];
    EXPECT_EQ(verdict[2].rfind("FAIL  settling_time.p75 <= 0.2: 0.22 s (limit 0.2 s); worst: scenario 8 {", 0), 0u)
        << verdict[2];
    EXPECT_EQ(verdict[3], "requirements met: 1 of 3");

    // The report holds the same numbers: the peak force's max is the summary's worst, and the
    // worst scenario printed is the report's scenario of that peak.
    const nlohmann::json report = nlohmann::json::parse(read_file(dir / "r.json"));
    const nlohmann::json& results = report["requirements"]["results"];
    ASSERT_EQ(results.size(), 3u);
    EXPECT_EQ(report["requirements"]["of"], 3);
    EXPECT_EQ(results[1]["requirement"], "peak_force.max <= 100");
    EXPECT_EQ(results[1]["met"], false);
    // Exact equality is intended: both fields must carry the same double, whereas the printed
    // 106.717 N is a display form.
    EXPECT_EQ(results[1]["value"].get<double>(), report["summary"]["peak_force"]["worst"].get<double>());
    // Scenario numbers count from 1 but the JSON array from 0, hence worst - 1: scenario 1 is
    // scenarios[0].
    const int worst = results[1]["worst_scenario"].get<int>();
    EXPECT_EQ(report["scenarios"][worst - 1]["peak_force"].get<double>(), results[1]["value"].get<double>());
    // Takes everything from the brace to the end of the line. The parse throws if other text
    // follows the object, so the scenario has to close the verdict line.
    const std::string shown = verdict[1].substr(verdict[1].find('{'));
    EXPECT_EQ(nlohmann::json::parse(shown)["name"], report["scenarios"][worst - 1]["name"]);
    EXPECT_EQ(nlohmann::json::parse(shown)["start_force"].is_number(), true);

    // The CSV: the scenario table, a blank line, the verdict's table.
    ASSERT_EQ(run_binary(dir, "", kKicks + failing + " --report r.csv").status, 0);
    const std::string csv = read_file(dir / "r.csv");
    const std::size_t table = csv.find("\n\nrequirement,met,value,unit,limit,worst_scenario\n");
    ASSERT_NE(table, std::string::npos) << csv;
    // table is the offset of the first of the two newlines, so table + 1 keeps the one that ends
    // the last row. The nine lines are a header and the eight kicks.
    EXPECT_EQ(lines_of(csv.substr(0, table + 1)).size(), 9u);
    EXPECT_NE(csv.find("\npeak_force.max <= 100,false,"), std::string::npos) << csv;

    // --check: 3 when a requirement fails, 0 when all hold; the output is the same.
    const auto checked = run_binary(dir, "", kKicks + failing + " --check");
    EXPECT_EQ(checked.status, 3);
    EXPECT_EQ(checked.out, r.out);
    const auto passing = run_binary(dir, "", std::string(kKicks) + " --require 'fell.count = 0' --check --plot p.svg");
    EXPECT_EQ(passing.status, 0) << passing.err;
    EXPECT_NE(passing.out.find("\nrequirements met: 1 of 1\n"), std::string::npos);
    EXPECT_NE(read_file(dir / "p.svg").find("; requirements met: 1 of 1</text>"), std::string::npos);
}

// All the cases run in one directory and rely on the earlier ones having left nothing behind. The
// case that reads its requirements from r.json expects that file to be missing, so a report
// written by a previous case would change its message.
TEST(Requirements, BadRequirementsAreRefusedBeforeAnythingIsWritten) {
    TempDir dir;
    ASSERT_EQ(::mkdir((dir / "out").c_str(), 0755), 0);
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0644), 0);  // nobody writes to it: never waited on
    write_file(dir / "row.txt", kRowText);
    write_file(dir / "req.txt", "fell.count = 0\n# the motor\npeak_force.worst <= 120\n");
    struct Case {
        std::string args;
        // Matched as a prefix, so the program may add detail after it as long as the error stays
        // on one line.
        std::string message;
    };
    // The first eight cases evaluate a controller and the last four start a tuning run, since both
    // paths have to refuse bad requirements. Errors in a file are located by line, those in
    // command-line text by the requirement's position: 'cost <= nan' is requirement 2.
    const Case cases[] = {
        {std::string(kKicks) + " --require req.txt --report r.json",
         "fuzzytune: req.txt: line 3: unknown statistic 'worst'"},
        {std::string(kKicks) + " --require 'fell.count = 0, cost <= nan' --report r.json",
         "fuzzytune: --require: requirement 2: value 'nan' is not a finite decimal number"},
        {std::string(kKicks) + " --require missing.txt --report r.json",
         "fuzzytune: --require: cannot open requirements file 'missing.txt'"},
        {std::string(kKicks) + " --require out --report r.json",
         "fuzzytune: --require: cannot read requirements file 'out': Is a directory"},
        {std::string(kKicks) + " --require fifo --report r.json",
         "fuzzytune: --require: requirements file 'fifo' is not a regular file"},
        {"--evaluate row.txt --require 'fell.count = 0' --report r.json", "fuzzytune: option --require needs --scenarios"},
        {std::string(kKicks) + " --check --report r.json", "fuzzytune: option --check needs --require"},
        {std::string(kKicks) + " --require r.json --report r.json",
         "fuzzytune: --report and --require are the same file ('r.json' and 'r.json')"},
        {"--seed 1 --population 20 --mutants 2 --immigrants 2 --generations 3 --folder out --trace out/x1.txt "
         "--scenarios kicks --until-met",
         "fuzzytune: option --until-met needs --require FILE|TEXT"},
        {"--seed 1 --population 20 --mutants 2 --immigrants 2 --generations 3 --folder out --trace out/x1.txt "
         "--scenarios kicks --require req.txt",
         "fuzzytune: req.txt: line 3: unknown statistic 'worst'"},
        {"--seed 1 --population 20 --mutants 2 --immigrants 2 --generations 3 --folder out --trace out/x1.txt "
         "--scenarios kicks --require r.json",
         "fuzzytune: --require: cannot open requirements file 'r.json'"},
        {"--seed 1 --population 20 --mutants 2 --immigrants 2 --generations 3 --folder out --trace out/x1.txt "
         "--require 'fell.count = 0'",
         "fuzzytune: option --require needs --scenarios"},
    };
    // The checks are EXPECTs, so one failing case does not hide the others, and the arguments in
    // the message tell which case it was.
    for (const Case& c : cases) {
        const auto r = run_binary(dir, "", c.args);
        EXPECT_EQ(r.status, 2) << c.args << ": " << r.err;
        EXPECT_EQ(r.err.rfind(c.message, 0), 0u) << c.args << ": " << r.err;
        EXPECT_EQ(lines_of(r.err).size(), 1u) << r.err;
        EXPECT_EQ(r.out, "") << c.args;
        EXPECT_FALSE(exists(dir / "r.json")) << c.args;
        // Matters for the tuning cases: their --folder out would put the log here once a run had
        // started.
        EXPECT_FALSE(exists(dir / ("out/" + testing::kLogName))) << c.args;
    }
    EXPECT_EQ(read_file(dir / "row.txt"), kRowText);
}

// A short tuning run to requirements over a set: the stopping rule, the verdict and the summary.
const std::string kTune = "--seed 4 --population 30 --mutants 3 --immigrants 3 --folder out --trace out/x1.txt "
                          "--scenarios robust:8:5 --quiet ";

// Bounds this loose are met at once, so the run ends after 1 of its 10 allowed generations. That
// makes the stop distinguishable from simply reaching the total.
TEST(Requirements, UntilMetStopsTheRunAndTheVerdictClosesIt) {
    TempDir dir;
    ASSERT_EQ(::mkdir((dir / "out").c_str(), 0755), 0);
    const auto r = run_binary(dir, "", kTune + "--generations 10 --require 'fell.count <= 8, peak_force >= 0' "
                                       "--until-met --summary s.jsonl --plot p.svg");
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<std::string> err = lines_of(r.err);
    // The stop notice, the best controller, two requirements and the closing count. Later lines
    // index up to err[4], so the size is asserted.
    ASSERT_EQ(err.size(), 5u) << r.err;
    EXPECT_EQ(err[0], "fuzzytune: stopped by --until-met after 1 generation");
    EXPECT_EQ(err[1].rfind("fuzzytune: best controller: ", 0), 0u);
    EXPECT_EQ(err[2].rfind("fuzzytune: PASS  fell.count <= 8: ", 0), 0u);
    EXPECT_EQ(err[3].rfind("fuzzytune: PASS  peak_force.min >= 0: ", 0), 0u);
    EXPECT_EQ(err[4], "fuzzytune: requirements met: 2 of 2");
    // Parsing the whole file as one JSON value works because a single run in a fresh directory
    // leaves one record; a second line would make the parse throw.
    const nlohmann::json summary = nlohmann::json::parse(read_file(dir / "s.jsonl"));
    EXPECT_EQ(summary["stopped_by"], "--until-met");
    EXPECT_EQ(summary["until_met"], true);
    EXPECT_EQ(summary["requirements"], 2);
    EXPECT_EQ(summary["requirements_met"], 2);
    EXPECT_TRUE(summary["best_nominal"].is_string());
    EXPECT_NE(summary["setting"].get<std::string>().find(" --until-met"), std::string::npos);
    // The setting holds the requirements in resolved form, not as typed: 'peak_force >= 0' comes
    // back as 'peak_force.min >= 0'. A lower bound takes the minimum just as an upper bound takes
    // the maximum.
    EXPECT_NE(summary["setting"].get<std::string>().find(" --require 'fell.count <= 8, peak_force.min >= 0'"),
              std::string::npos);
    EXPECT_NE(read_file(dir / "p.svg").find("; requirements met: 2 of 2</text>"), std::string::npos);
}

// The outputs of a tuning run that must agree byte for byte: stdout, the log and the best
// controller's file. Stderr is compared separately.
struct Files {
    std::string out, log, best;
};

// Reads fixed names, so the run must have used --folder out and --best b.json, and must have
// ended.
Files files_of(const TempDir& dir, const testing::Result& r) {
    return {r.out, read_file(dir / ("out/" + testing::kLogName)), read_file(dir / "b.json")};
}

// Hard requirements, so that the rows are ranked by violation too.
const std::string kHard = "--require 'settling_time.p90 <= 0.3, peak_force <= 90, residual.p75 <= 0.002' ";

// Compares three ways to the same 8 generations: one thread, four threads, and 3 generations on
// three threads resumed on two. Separate directories let the runs use identical relative paths
// without overwriting each other's files.
TEST(Requirements, RunsGiveTheSameBytesOnEveryThreadCountAndAcrossAResume) {
    for (const std::string method : {"", "--method de "}) {
        // The de variant repeats kTune's options without --mutants and --immigrants, so a change
        // to the seed, population or scenarios in kTune has to be made here as well.
        const std::string tune = method.empty() ? kTune : std::string("--seed 4 --population 30 --folder out --trace out/x1.txt "
                                                                      "--scenarios robust:8:5 --quiet ") + method;
        TempDir one;
        TempDir four;
        TempDir split;
        for (const TempDir* d : {&one, &four, &split}) {
            ASSERT_EQ(::mkdir((*d / "out").c_str(), 0755), 0);
        }
        const auto whole = run_binary(one, "", tune + kHard + "--generations 8 --threads 1 --best b.json");
        ASSERT_EQ(whole.status, 0) << whole.err;
        const auto threaded = run_binary(four, "", tune + kHard + "--generations 8 --threads 4 --best b.json");
        ASSERT_EQ(threaded.status, 0) << threaded.err;
        const Files a = files_of(one, whole);
        const Files b = files_of(four, threaded);
        EXPECT_EQ(a.out, b.out) << method;
        EXPECT_EQ(a.log, b.log) << method;
        EXPECT_EQ(a.best, b.best) << method;
        EXPECT_EQ(whole.err, threaded.err) << method;
        EXPECT_NE(a.best.find("\"requirements\""), std::string::npos) << "the controller file records them";

        // Stopped after 3 generations (a run of 3 with its checkpoint), then resumed to 8.
        const auto first = run_binary(split, "", tune + kHard + "--generations 3 --threads 3 --best b.json "
                                                                "--checkpoint run.ckpt --checkpoint-every 0");
        ASSERT_EQ(first.status, 0) << first.err;
        // --require is not repeated: --until-met works here because the checkpoint carries the
        // requirements. It must not trigger, though. If kHard were loosened enough to be met
        // before generation 8, this run would stop early and no longer match the uninterrupted
        // one.
        const auto resumed =
            run_binary(split, "", "--resume run.ckpt --generations 8 --threads 2 --quiet --best b.json --until-met --trace out/x1.txt");
        ASSERT_EQ(resumed.status, 0) << resumed.err;
        // Two processes wrote this log, the first up to generation 3 and the second from there to
        // 8, so equality shows that the join leaves no gap or repeat.
        EXPECT_EQ(read_file(split / ("out/" + testing::kLogName)), a.log) << method;
        EXPECT_EQ(resumed.out, a.out) << method;  // --quiet: the final block
        EXPECT_EQ(read_file(split / "b.json"), a.best) << method;
        EXPECT_EQ(resumed.err, whole.err) << method;
    }
}

// The first run tunes without --require, so its checkpoint has nothing for --until-met to test.
// Asking for 4 generations after 2 leaves work to do, which means the refusal comes from the
// option and not from a finished run.
TEST(Requirements, UntilMetOnResumeNeedsACheckpointTunedToRequirements) {
    TempDir dir;
    ASSERT_EQ(::mkdir((dir / "out").c_str(), 0755), 0);
    ASSERT_EQ(run_binary(dir, "", kTune + "--generations 2 --checkpoint run.ckpt").status, 0);
    // Taken before the refused resume, to show that the log was neither extended nor cut.
    const std::string log = read_file(dir / ("out/" + testing::kLogName));
    const auto r = run_binary(dir, "", "--resume run.ckpt --generations 4 --until-met");
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "fuzzytune: option --until-met: the run in checkpoint 'run.ckpt' was not tuned to requirements "
                     "(--require)\n");
    EXPECT_EQ(read_file(dir / ("out/" + testing::kLogName)), log);
}

// examples/README.md's table: the shipped controller's verdict on the three held-out sets.
TEST(Requirements, TheShippedControllerMeetsTheShippedRequirementsOnSetsItNeverSaw) {
    TempDir dir;
    // The program resolves relative names in the temporary directory, so the build's macro has to
    // give a path that is valid from there too.
    const std::string examples = std::string(FUZZYTUNE_GOLDEN_DIR) + "/../../examples/";
    // The figures are the printed text with units, not numbers, so a change in the simulation, the
    // drawn scenarios or the number format shows up here.
    const struct {
        const char* set;
        const char* settling;
        const char* force;
        const char* residual;
    } sets[] = {
        {"robust:1000:101", "0.43 s", "106.238 N", "0.000425166 rad"},
        {"robust:1000:202", "0.44 s", "115.793 N", "0.000420216 rad"},
        {"robust:1000:303", "0.44 s", "112.377 N", "0.000427129 rad"},
    };
    for (const auto& c : sets) {
        const auto r = run_binary(dir, "", "--evaluate " + examples + "requirements-controller.json --scenarios " + c.set +
                                               " --require " + examples + "requirements.txt --check");
        EXPECT_EQ(r.status, 0) << c.set << "\n" << r.out;
        const std::string verdict = std::string("PASS  fell.count = 0: 0 (limit 0)\n") +
                                    "PASS  settling_time.p99 <= 0.5: " + c.settling + " (limit 0.5 s)\n" +
                                    "PASS  peak_force.max <= 120: " + c.force + " (limit 120 N)\n" +
                                    "PASS  residual.p99 <= 0.005: " + c.residual + " (limit 0.005 rad)\n" +
                                    "requirements met: 4 of 4\n";
        // Guards the subtraction below: on shorter output the unsigned difference would wrap and
        // substr would throw instead of reporting a failure.
        ASSERT_GE(r.out.size(), verdict.size());
        EXPECT_EQ(r.out.substr(r.out.size() - verdict.size()), verdict) << c.set;
    }
    // The robust controller tuned without them fails the force limit on the first set.
    const auto robust = run_binary(dir, "", "--evaluate " + examples + "robust-controller.json --scenarios robust:1000:101"
                                            " --require " + examples + "requirements.txt --check");
    // One failed requirement out of four is enough for status 3.
    EXPECT_EQ(robust.status, 3);
    // The leading newline anchors the match to the start of a line.
    EXPECT_NE(robust.out.find("\nFAIL  peak_force.max <= 120: 132.888 N (limit 120 N); worst: scenario 891 {"),
              std::string::npos);
    EXPECT_NE(robust.out.find("\nrequirements met: 3 of 4\n"), std::string::npos);
}

// The README's example run: its best cost, and the verdict that closes its stderr.
TEST(Requirements, TheReadmesExampleRunEndsWithItsVerdict) {
    TempDir dir;
    // With --folder . the log goes straight into the temporary directory, so no out folder is
    // created. There is no --scenarios either, which is why the verdict speaks of the nominal run
    // alone.
    const auto r = run_binary(dir, "", "--seed 1 --population 40 --mutants 4 --immigrants 4 --generations 20 "
                                       "--folder . --trace x1.txt");
    ASSERT_EQ(r.status, 0) << r.err;
    // Compared as text to six decimals, so any change to the random draws or the cost shows here.
    EXPECT_EQ(lines_of(read_file(dir / testing::kLogName)).back(), "311.959450");
    // The whole of stderr is this line. The run still exits with 0 although the controller fell:
    // the verdict informs and does not set the status.
    EXPECT_EQ(r.err, "fuzzytune: best controller: fell at 0.14 s on the nominal run\n");
}

}  // namespace
}  // namespace fuzzytune
