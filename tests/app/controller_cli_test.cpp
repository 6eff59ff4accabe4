/*
 * Runs the built program as a child process and checks how a tuned controller survives being
 * saved, evaluated again and exported. The tests feed the tuning dialogue through stdin, pass
 * options on the command line, then compare exit status, stdout, stderr and the files left in a
 * fresh temporary folder. The cost log of a run is the reference: its last line has to match what
 * evaluating the saved controller prints. The remaining tests cover refused option mixes, output
 * paths that cannot be written, and a run ended by a signal.
 */
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "RunBinary.hpp"

namespace fuzzytune {
namespace {

using testing::exists;
using testing::kLogName;
using testing::lines_of;
using testing::quote;
using testing::read_file;
using testing::run_binary;
using testing::signal_and_wait;
using testing::start_binary;
using testing::TempDir;
using testing::wait_for_log;
using testing::write_file;

// run_binary takes its options as one string, so a path is joined to the folder and quoted before
// it goes in.
std::string in(const TempDir& dir, const std::string& name) { return quote(dir / name); }

TEST(ControllerFile, EvaluatingTheSavedBestGivesTheRunsCostTraceAndExport) {
    TempDir dir;
    // The fourth answer is the number of generations and the fifth the folder that receives the
    // log, so 20 here means 20 log lines.
    const auto run = run_binary(dir, "40\n4\n4\n20\n" + dir.path() + "\n",
                                "--seed 1 --trace " + in(dir, "run.txt") + " --best " + in(dir, "best.json") +
                                    " --export-c " + in(dir, "run.c"));
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(fuzzytune::testing::without_verdict(run.err), "");
    const auto log = lines_of(read_file(dir / kLogName));
    ASSERT_EQ(log.size(), 20u);
    const std::string best = read_file(dir / "best.json");
    // Generations count from 0, so 20 of them end at 19. The comma in the searched text keeps a
    // longer number such as 190 from matching.
    EXPECT_NE(best.find("\"generation\": 19,"), std::string::npos) << best;
    EXPECT_NE(best.find("\"seed\": 1,"), std::string::npos) << best;

    const auto evaluated = run_binary(dir, "", "--evaluate " + in(dir, "best.json") + " --trace " +
                                                   in(dir, "evaluated.txt") + " --export-c " + in(dir, "evaluated.c"));
    ASSERT_EQ(evaluated.status, 0) << evaluated.err;
    // The cost is compared as text, without a tolerance, so the saved numbers must keep enough
    // digits to reproduce the printed cost exactly.
    EXPECT_EQ(evaluated.out, log.back() + "\n");
    EXPECT_EQ(evaluated.err, "");
    EXPECT_EQ(read_file(dir / "evaluated.txt"), read_file(dir / "run.txt"));
    const std::string exported = read_file(dir / "run.c");
    EXPECT_NE(exported.find("cost " + log.back() + ", seed 1, generation 19"), std::string::npos) << exported;
    // The evaluating command names no seed or generation, so an identical export means both were
    // carried over from best.json.
    EXPECT_EQ(read_file(dir / "evaluated.c"), exported);
}

TEST(ControllerFile, EvaluateWritesOnlyWhatIsAskedFor) {
    TempDir dir;
    // A report block's breakpoint lines; the cost is whatever this controller scores.
    write_file(dir / "row.txt",
               "4.559008  4.967242  4.984910  4.987058  4.993038  4.994677  4.999267\n"
               "-0.580798  0.651681  0.945542  0.999825  1.000000  1.000000  1.000000\n"
               "-23.378704  -1.564624  41.757088  41.952803  44.977470  45.442675  48.528922\n");
    // The bare name row.txt resolves because the program runs with the temporary folder as its
    // working directory.
    const auto plain = run_binary(dir, "", "--evaluate row.txt");
    ASSERT_EQ(plain.status, 0) << plain.err;
    ASSERT_EQ(lines_of(plain.out).size(), 1u);
    // Digits, dots and line breaks are the whole permitted alphabet, so a label, a minus sign, an
    // exponent as in 1e-05 or a nan fails here.
    EXPECT_EQ(plain.out.find_first_not_of("0123456789.\n"), std::string::npos) << plain.out;
    EXPECT_FALSE(exists(dir / "D:")) << "the tuning run's default trace path";

    // Also covers the form that joins option and value with an equals sign; the cost on stdout
    // must stay the same when a plot is asked for.
    const auto plotted = run_binary(dir, "", "--evaluate=row.txt --plot=p.svg");
    ASSERT_EQ(plotted.status, 0) << plotted.err;
    EXPECT_EQ(plotted.out, plain.out);
    const std::string svg = read_file(dir / "p.svg");
    // substr drops the line break that ends stdout. The closing tag in the searched text makes the
    // cost the end of its label, so extra digits would not match.
    EXPECT_NE(svg.find("cost " + plain.out.substr(0, plain.out.size() - 1) + "</text>"), std::string::npos) << svg;
    EXPECT_NE(svg.find("Output sets"), std::string::npos);
    // Evaluation runs no generations, so the plot has no cost history to draw.
    EXPECT_EQ(svg.find("Best cost per generation"), std::string::npos);
}

TEST(ControllerFile, EvaluateRefusalsWriteNothing) {
    TempDir dir;
    write_file(dir / "row.txt", "1 2 3 4 5 6 7 1 2 3 4 5 6 7 1 2 3 4 5 6 7\n");
    // The error array holds two numbers where seven are required, which is where the "got 2" in
    // the expected message comes from.
    write_file(dir / "bad.json", "{\"format\": \"fuzzytune-controller\", \"version\": 1, \"error\": [1, 2]}\n");
    // Put before the options of each case, so a refusal that came after the outputs were opened
    // would leave a file behind. Since the case comes last, a bare --evaluate ends the command
    // line and has no value to take.
    const std::string outputs = "--trace t.txt --plot p.svg --export-c c.c ";
    const struct {
        std::string args;
        std::string message;
    } cases[] = {
        {"--evaluate row.txt --seed 1", "fuzzytune: option --seed cannot go with --evaluate"},
        {"--best b.json --evaluate row.txt", "fuzzytune: option --best cannot go with --evaluate"},
        {"--evaluate row.txt --population 10", "fuzzytune: option --population cannot go with --evaluate"},
        {"--evaluate row.txt --folder .", "fuzzytune: option --folder cannot go with --evaluate"},
        {"--evaluate row.txt --stall 3", "fuzzytune: option --stall cannot go with --evaluate"},
        {"--evaluate row.txt --quiet", "fuzzytune: option --quiet cannot go with --evaluate"},
        {"--evaluate row.txt --checkpoint k.bin", "fuzzytune: option --checkpoint cannot go with --evaluate"},
        {"--evaluate row.txt --resume k.bin", "fuzzytune: option --resume cannot go with --evaluate"},
        {"--evaluate none.json", "fuzzytune: cannot open controller file 'none.json': No such file"},
        {"--evaluate .", "fuzzytune: cannot read controller file '.': Is a directory"},
        {"--evaluate bad.json",
         "fuzzytune: controller file 'bad.json': key \"error\" needs an array of exactly seven numbers, got 2"},
        {"--evaluate", "fuzzytune: option --evaluate needs a value"},
    };
    for (const auto& c : cases) {
        const auto r = run_binary(dir, "", outputs + c.args);
        EXPECT_EQ(r.status, 2) << c.args;
        EXPECT_EQ(r.out, "") << c.args;
        // rfind with position 0 is a starts-with test. The expected text may stop early, as "No
        // such file" does, and whatever the program adds after it is accepted.
        EXPECT_EQ(r.err.rfind(c.message, 0), 0u) << c.args << ": " << r.err;
        EXPECT_EQ(lines_of(r.err).size(), 1u) << c.args << ": " << r.err;
        // b.json is listed because one case passes --best. The cases share a folder, so a file
        // left by one would fail the later ones too.
        for (const char* file : {"t.txt", "p.svg", "c.c", "b.json"}) {
            EXPECT_FALSE(exists(dir / file)) << c.args << ": " << file;
        }
    }
}

// With zero generations there is no best controller to save or export, yet the run still counts as
// a success.
TEST(ControllerFile, NoGenerationNoControllerFiles) {
    TempDir dir;
    const auto r = run_binary(dir, "10\n2\n2\n0\n" + dir.path() + "\n",
                              "--seed 1 --trace t.txt --best b.json --export-c c.c");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_FALSE(exists(dir / "b.json"));
    EXPECT_FALSE(exists(dir / "c.c"));
}

TEST(ControllerFile, UnwritableBestWarnsOnceAndTheRunGoesOn) {
    TempDir dir;
    // The parent folder no/such does not exist, so the file cannot be created. Over four
    // generations a repeated warning would show up as extra lines on stderr.
    const auto r = run_binary(dir, "10\n1\n1\n4\n" + dir.path() + "\n",
                              "--seed 1 --trace t.txt --best " + in(dir, "no/such/b.json"));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(lines_of(fuzzytune::testing::without_verdict(r.err)).size(), 1u) << r.err;
    EXPECT_EQ(r.err.rfind("fuzzytune: warning: controller file: cannot create", 0), 0u) << r.err;
    EXPECT_EQ(lines_of(read_file(dir / kLogName)).size(), 4u);
}

// Unlike an unwritable --best, which costs a warning, a failed export makes the exit status 1, but
// the four generations are still run and logged.
TEST(ControllerFile, UnwritableExportFailsAfterTheRun) {
    TempDir dir;
    // A folder already holding the export's name makes the final replacement fail, a different
    // error from a missing parent folder.
    ASSERT_EQ(::mkdir((dir / "folder.c").c_str(), 0755), 0);
    const struct {
        std::string path;
        std::string message;
    } cases[] = {
        {dir / "no/such/c.c", "fuzzytune: C export: cannot create '" + dir / "no/such/c.c"},
        {dir / "folder.c", "fuzzytune: C export: cannot replace '" + dir / "folder.c" + "': Is a directory"},
    };
    for (const auto& c : cases) {
        const auto r =
            run_binary(dir, "10\n1\n1\n4\n" + dir.path() + "\n", "--seed 1 --trace t.txt --export-c " + quote(c.path));
        EXPECT_EQ(r.status, 1) << c.path;
        EXPECT_EQ(r.err.rfind(c.message, 0), 0u) << r.err;
        // Both cases log to the same folder, so four lines after the second run also show that the
        // log starts afresh instead of growing to eight.
        EXPECT_EQ(lines_of(read_file(dir / kLogName)).size(), 4u);
    }
}

TEST(ControllerFile, StoppedRunSavesItsLastGeneration) {
    // Generations come faster than the once-a-second writes; the end still saves the last one.
    TempDir dir;
    // A million generations keep the run busy until the signal arrives. The arguments go in as a
    // list, so they need no quoting.
    const pid_t pid = start_binary(dir, "400\n40\n40\n1000000\n.\n",
                                   {"--seed", "6", "--trace", "x1.txt", "--best", "b.json", "--export-c", "c.c"});
    // Signalling before any generation was logged would leave nothing to compare, so wait for
    // three lines first.
    wait_for_log(dir / kLogName, 3);
    // 143 is 128 plus 15, the number of SIGTERM.
    EXPECT_EQ(signal_and_wait(pid, SIGTERM), 143);

    const auto log = lines_of(read_file(dir / kLogName));
    ASSERT_GE(log.size(), 3u);
    // Three log lines would mean generations 0 to 2, so the last one is the line count less one.
    const std::string last = std::to_string(log.size() - 1);
    EXPECT_NE(read_file(dir / "b.json").find("\"generation\": " + last + ","), std::string::npos);
    // The line break ends the number, so generation 2 cannot match 25.
    EXPECT_NE(read_file(dir / "c.c").find(", generation " + last + "\n"), std::string::npos);
    // Log, trace and saved controller must all stop at the same generation; if one lagged behind,
    // the cost or the trace would differ here.
    const auto r = run_binary(dir, "", "--evaluate b.json --trace evaluated.txt");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, log.back() + "\n");
    EXPECT_EQ(read_file(dir / "evaluated.txt"), read_file(dir / "x1.txt"));
}

}  // namespace
}  // namespace fuzzytune
