#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

#include "RunBinary.hpp"

namespace fuzzytune {
namespace {

using testing::exists;
using testing::kLogName;
using testing::read_file;
using testing::run_binary;
using testing::TempDir;
using testing::write_file;

// Three scenarios with every kind of field, one with a force limit that binds.
const char* const kSetFile =
    R"({"scenarios": [{"start_force": 120, "duration": 3, "sensor_noise": 0.0004, "noise_seed": 7},
                      {"start_angle": -0.08, "total_mass": 1.25, "actuator_gain": 560, "duration": 2.5},
                      {"start_force": -90, "force_limit": 40, "actuator_damping": -85, "duration": 3}]})";

struct RunFiles {
    std::string out, log, trace, best, plot, checkpoint;
};

RunFiles files_of(const TempDir& dir, const testing::Result& r) {
    return {r.out, read_file(dir / ("out/" + kLogName)), read_file(dir / "x1.txt"), read_file(dir / "b.json"),
            read_file(dir / "p.svg"), read_file(dir / "c.ck")};
}

RunFiles tune(const TempDir& dir, const std::string& args) {
    ::mkdir((dir / "out").c_str(), 0755);
    const auto r = run_binary(dir, "", args + " --folder out --trace x1.txt --best b.json --plot p.svg --checkpoint c.ck");
    EXPECT_EQ(r.status, 0) << args << ": " << r.err;
    return files_of(dir, r);
}

void expect_same(const RunFiles& a, const RunFiles& b, const std::string& what, bool with_stdout = true) {
    if (with_stdout) {
        EXPECT_EQ(a.out, b.out) << what;
    }
    EXPECT_EQ(a.log, b.log) << what;
    EXPECT_EQ(a.trace, b.trace) << what;
    EXPECT_EQ(a.best, b.best) << what;
    EXPECT_EQ(a.plot, b.plot) << what;
    EXPECT_EQ(a.checkpoint, b.checkpoint) << what;
}

// The value of the last block's "Error = ".
std::string last_error(const std::string& out) {
    const std::size_t at = out.rfind(" Error = ");
    return out.substr(at + 9, out.find(' ', at + 9) - at - 9);
}

// The GA (with the stop over a set file) and a library method that resumes (in a box of its
// own, with the max aggregate): the same files on one thread and on four, and across a stop
// and a resume, also once the set file is gone, since the checkpoint holds the set itself.
TEST(Training, RunsOverASetAreExactOnEveryThreadCountAndAcrossAResume) {
    const std::string ga = "--seed 3 --population 40 --mutants 4 --immigrants 4 --scenarios set.json "
                           "--settle-weight 2 --effort-weight 0.01 --force-limit 150";
    const std::string sade = "--seed 4 --population 12 --method sade --bounds 8,2,80 --scenarios robust:6:2 "
                              "--aggregate max --band 0.02 --settle-weight 1";
    for (const std::string& run : {ga, sade}) {
        TempDir one, four, split;
        for (const TempDir* dir : {&one, &four, &split}) {
            write_file(*dir / "set.json", kSetFile);
        }
        const RunFiles whole = tune(one, run + " --generations 6 --threads 1");
        expect_same(tune(four, run + " --generations 6 --threads 4"), whole, run + ": four threads");

        const RunFiles first = tune(split, run + " --generations 2 --threads 2");
        ::remove((split / "set.json").c_str());
        const auto resumed = run_binary(split, "", "--resume c.ck --generations 6 --threads 3 --trace x1.txt "
                                                   "--best b.json --plot p.svg");
        ASSERT_EQ(resumed.status, 0) << resumed.err;
        expect_same(files_of(split, resumed), whole, run + ": resumed", false);
        EXPECT_EQ(first.out + resumed.out, whole.out) << run;

        // The controller file says how it was scored, and evaluating it reports that cost.
        EXPECT_NE(whole.best.find("\"training\""), std::string::npos);
        const auto evaluated = run_binary(one, "", "--evaluate b.json");
        EXPECT_EQ(evaluated.out, last_error(whole.out) + "\n") << run;
    }
}

// Over the nominal run alone the costs are those of a run without a set: the same blocks and log as a
// run without a set.
TEST(Training, TheNominalSetGivesTheRunWithoutASet) {
    TempDir plain, nominal;
    const std::string args = "--seed 2 --population 30 --mutants 3 --immigrants 3 --generations 5";
    const RunFiles a = tune(plain, args);
    const RunFiles b = tune(nominal, args + " --scenarios nominal");
    EXPECT_EQ(a.out, b.out);
    EXPECT_EQ(a.log, b.log);
    EXPECT_EQ(a.trace, b.trace);
    EXPECT_EQ(a.best.find("training"), std::string::npos);
}

TEST(Training, TheShippedRobustControllerHoldsOnSetsItNeverSaw) {
    // The example's figures are measured on 1000 scenarios a set; a smaller set here catches a
    // change of the plant or the file format that would make the shipped file a lie.
    TempDir dir;
    const std::string example = std::string(FUZZYTUNE_GOLDEN_DIR) + "/../../examples/robust-controller.json";
    const auto r = run_binary(dir, "", "--evaluate " + example + " --scenarios robust:200:101");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find(", fell 0 (band 0.01 rad)"), std::string::npos) << r.out;
    const auto nominal = run_binary(dir, "", "--evaluate " + example + " --scenarios nominal");
    EXPECT_NE(nominal.out.find("settled 1 of 1, fell 0"), std::string::npos) << nominal.out;
}

// The corners by their name: a run over them resumes to the same files, the controller file
// records the name and not the list, and the assessment takes them as it takes any set.
TEST(Training, TheCornersTrainResumeAndAssessByName) {
    const std::string run = "--seed 5 --population 8 --mutants 1 --immigrants 1 --scenarios corners";
    TempDir whole_dir, split;
    const RunFiles whole = tune(whole_dir, run + " --generations 3");
    (void)tune(split, run + " --generations 2");
    const auto resumed =
        run_binary(split, "", "--resume c.ck --generations 3 --trace x1.txt --best b.json --plot p.svg");
    ASSERT_EQ(resumed.status, 0) << resumed.err;
    expect_same(files_of(split, resumed), whole, "resumed", false);
    EXPECT_NE(whole.best.find("\"scenarios\": \"corners\""), std::string::npos) << whole.best;
    EXPECT_EQ(whole.best.find("corner 1"), std::string::npos);
    const auto evaluated = run_binary(whole_dir, "", "--evaluate b.json --scenarios corners");
    ASSERT_EQ(evaluated.status, 0) << evaluated.err;
    EXPECT_NE(evaluated.out.find(" of 128, fell "), std::string::npos) << evaluated.out;

    // The shipped robust controller settles all it was drawn on, yet not every corner: the 16
    // of light mass, high actuator gain and weak damping stay swinging.
    const std::string example = std::string(FUZZYTUNE_GOLDEN_DIR) + "/../../examples/robust-controller.json";
    const auto r = run_binary(whole_dir, "", "--evaluate " + example + " --scenarios corners --report r.json");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.rfind("settled 112 of 128, fell 0 (band 0.01 rad)\n", 0), 0u) << r.out;
    const std::string report = read_file(whole_dir / "r.json");
    std::size_t at = 0;
    for (int corner = 0; corner < 128; ++corner) {
        std::string signs;
        for (int k = 0; k < 7; ++k) {
            signs += (corner >> (6 - k) & 1) != 0 ? '+' : '-';
        }
        at = report.find("\"name\": \"corner " + std::to_string(corner + 1) + " " + signs + "\"", at);
        ASSERT_NE(at, std::string::npos) << signs;
        const bool settled = report.compare(report.find("\"settled\": ", at) + 11, 4, "true") == 0;
        EXPECT_EQ(settled, !(signs[3] == '-' && signs[5] == '+' && signs[6] == '-')) << corner + 1 << " " << signs;
    }
}

// An assessment takes the band and force limit the file's training records unless the options
// give them, and says which it used; a file without a record is assessed as before.
TEST(Training, AnAssessmentUsesTheLimitsTheControllerFileRecords) {
    TempDir dir;
    tune(dir, "--seed 4 --population 12 --mutants 2 --immigrants 2 --generations 2 --scenarios kicks "
              "--force-limit 40 --band 0.02");
    const struct {
        std::string options, note, peak;
    } cases[] = {
        {"", "band 0.02 rad (the controller file), force limit 40 N (the controller file)\n", "40"},
        {" --force-limit 30 --band 0.05", "band 0.05 rad (--band), force limit 30 N (--force-limit)\n", "30"},
    };
    for (const auto& c : cases) {
        const auto r = run_binary(dir, "", "--evaluate b.json --scenarios kicks" + c.options);
        ASSERT_EQ(r.status, 0) << c.options << ": " << r.err;
        ASSERT_GE(r.out.size(), c.note.size());
        EXPECT_EQ(r.out.substr(r.out.size() - c.note.size()), c.note) << r.out;
        // The summary's worst peak force, the last figure of its line.
        const std::size_t end = r.out.find('\n', r.out.find("\npeak force (N)") + 1);
        const std::size_t from = r.out.rfind(' ', end) + 1;
        EXPECT_EQ(r.out.substr(from, end - from), c.peak) << r.out;
    }
    const auto refused = run_binary(dir, "", "--evaluate b.json --force-limit 30");
    EXPECT_EQ(refused.status, 2);
    EXPECT_EQ(refused.err, "fuzzytune: option --force-limit needs --scenarios with --evaluate\n");
}

TEST(Training, BadValuesExitTwoNamingTheOptionAndWriteNothing) {
    TempDir dir;
    const std::string run = "--seed 1 --population 10 --mutants 1 --immigrants 1 --generations 2 --folder out ";
    const struct {
        std::string args;
        std::string message;
    } cases[] = {
        {run + "--effort-weight -1", "option --effort-weight needs a decimal number of at least 0, got '-1'"},
        {run + "--settle-weight x", "option --settle-weight needs a decimal number, got 'x'"},
        {run + "--aggregate cvar:0", "option --aggregate needs mean, max or cvar:ALPHA with 0 < ALPHA <= 1, got"},
        {run + "--aggregate cvar:1.5", "option --aggregate needs mean, max or cvar:ALPHA"},
        {run + "--aggregate median", "option --aggregate needs mean, max or cvar:ALPHA"},
        {run + "--force-limit 0", "option --force-limit needs a decimal number above 0, got '0'"},
        {run + "--band 0.02", "option --band needs --scenarios SET or --settle-weight W"},
        {run + "--bounds 5,1", "option --bounds needs three decimal numbers above 0, ERROR,RATE,OUTPUT"},
        {run + "--bounds 5,0,50 --method pso", "option --bounds needs three decimal numbers above 0"},
        {run + "--bounds 5,1,50", "--bounds belongs to the library methods (--method), not to --method ga"},
        {run + "--scenarios robust:0", "--scenarios robust:0: the count '0' needs to be a whole number"},
        {run + "--scenarios none.json", "cannot open scenario file 'none.json'"},
        {"--resume c.ck --scenarios kicks", "option --scenarios cannot go with --resume: it comes from the checkpoint"},
        {"--evaluate c.txt --aggregate max", "option --aggregate cannot go with --evaluate"},
    };
    for (const auto& c : cases) {
        const auto r = run_binary(dir, "", c.args);
        EXPECT_EQ(r.status, 2) << c.args;
        EXPECT_EQ(r.err.rfind("fuzzytune: " + c.message, 0), 0u) << c.args << "\n" << r.err;
        EXPECT_FALSE(exists(dir / "out"));
        EXPECT_FALSE(exists(dir / ("out/" + kLogName)));
    }
}

}  // namespace
}  // namespace fuzzytune

namespace fuzzytune {
namespace {

// The README's first section, as shown: its commands run in a scratch folder give the figures
// it quotes, so that the first thing a newcomer runs stays a controller that holds.
TEST(Readme, TheFirstCommandsGiveTheFiguresShown) {
    const std::string readme = read_file(std::string(FUZZYTUNE_GOLDEN_DIR) + "/../../README.md");
    const std::size_t from = readme.find("## First: a controller that holds");
    ASSERT_NE(from, std::string::npos);
    const std::string section = readme.substr(from, readme.find("\n## ", from + 1) - from);
    // The shown commands (the lines of its sh blocks), continuation lines joined, the program
    // and folder made the test's own.
    std::string joined;
    bool in_commands = false;
    for (std::size_t at = 0; at < section.size();) {
        const std::size_t end = std::min(section.find('\n', at), section.size());
        std::string line = section.substr(at, end - at);
        at = end + 1;
        if (line.rfind("```", 0) == 0) {
            in_commands = line == "```sh";
            continue;
        }
        if (!in_commands || line.empty()) {
            continue;
        }
        joined += line.back() == '\\' ? line.substr(0, line.size() - 1) : line + "\n";
    }
    TempDir dir;
    std::string out;
    int commands = 0;
    for (std::size_t at = 0; at < joined.size();) {
        const std::size_t end = joined.find('\n', at);
        std::string command = joined.substr(at, end - at);
        at = end + 1;
        if (command.rfind("build/fuzzytune ", 0) != 0) {
            continue;
        }
        command = command.substr(16);
        for (std::size_t p; (p = command.find("/tmp/first")) != std::string::npos;) {
            command.replace(p, 10, ".");
        }
        const auto r = run_binary(dir, "", command);
        ASSERT_EQ(r.status, 0) << command << ": " << r.err;
        out += r.out;
        ++commands;
    }
    EXPECT_EQ(commands, 2);
    for (const char* figure : {"Error = 0.376697", "settled 8 of 8, fell 0 (band 0.01 rad)"}) {
        EXPECT_NE(section.find(std::string("`") + figure + "`"), std::string::npos) << figure;
        EXPECT_NE(out.find(figure), std::string::npos) << figure << "\n" << out;
    }
    EXPECT_TRUE(exists(dir / "run.svg"));
}

}  // namespace
}  // namespace fuzzytune
