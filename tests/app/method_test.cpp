#include <gtest/gtest.h>

#include <dirent.h>
#include <signal.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "RunBinary.hpp"
#include "io/checkpoint/CheckpointReader.hpp"
#include "search/Methods.hpp"

namespace fuzzytune {
namespace {

using testing::kLogName;
using testing::lines_of;
using testing::read_file;
using testing::Result;
using testing::run_binary;
using testing::signal_and_wait;
using testing::start_binary;
using testing::TempDir;
using testing::wait_for_log;

// Every output a run can write, named inside its folder.
const std::string kOutputs = "--no-progress --trace x1.txt --best b.json --export-c c.c --plot p.svg";

// A new run logs into the folder it runs in; a resumed one where its checkpoint says.
std::string with_outputs(const std::string& args) {
    return args + (args.rfind("--resume", 0) == 0 ? " " : " --folder . ") + kOutputs;
}

struct Outputs {
    Result result;
    std::string log, trace, best, export_c, picture, checkpoint;
};

Outputs files_of(const TempDir& dir, Result result) {
    return {std::move(result),      read_file(dir / kLogName), read_file(dir / "x1.txt"), read_file(dir / "b.json"),
            read_file(dir / "c.c"), read_file(dir / "p.svg"),  read_file(dir / "run.ckpt")};
}

Outputs run_in(const TempDir& dir, const std::string& args) {
    return files_of(dir, run_binary(dir, "", with_outputs(args)));
}

Outputs run_fresh(const std::string& args) {
    TempDir dir;
    return run_in(dir, args);
}

// Compared whole but reported by name only: the files are long.
void expect_same_run(const Outputs& got, const Outputs& want, const std::string& what) {
    EXPECT_TRUE(got.result.out == want.result.out) << what << ": stdout differs";
    EXPECT_TRUE(got.log == want.log) << what << ": log differs";
    EXPECT_TRUE(got.trace == want.trace) << what << ": trace differs";
    EXPECT_TRUE(got.best == want.best) << what << ": --best file differs";
    EXPECT_TRUE(got.export_c == want.export_c) << what << ": exported C differs";
    EXPECT_TRUE(got.picture == want.picture) << what << ": picture differs";
}

// The names in `dir` other than the test's own stdin, stdout and stderr.
std::vector<std::string> written_in(const TempDir& dir) {
    std::vector<std::string> names;
    if (DIR* d = ::opendir(dir.path().c_str())) {
        while (const dirent* e = ::readdir(d)) {
            const std::string name = e->d_name;
            if (name != "." && name != ".." && name != ".stdin" && name != ".stdout" && name != ".stderr") {
                names.push_back(name);
            }
        }
        ::closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// A batch method called one generation at a time, and per-row methods called once for the
// whole run: the same bytes on one thread and on fifteen, a log line and a block per
// generation, the best cost never rising, and a --best file that evaluates to the last line.
TEST(Method, RunsGiveTheSameBytesOnOneAndFifteenThreads) {
    struct Case {
        const char* args;
        std::size_t generations;
    };
    const Case cases[] = {
        {"--method gaco --population 63 --generations 6", 6},
        {"--method pso_gen:omega=0.6 --population 40 --generations 5", 5},
        {"--method pso --population 20 --generations 8", 8},
        {"--method de1220 --population 20 --generations 7", 7},
    };
    for (const Case& c : cases) {
        const std::string args = std::string(c.args) + " --seed 4";
        TempDir dir;
        const Outputs one = run_in(dir, args + " --threads 1");
        ASSERT_EQ(one.result.status, 0) << c.args << ": " << one.result.err;
        EXPECT_EQ(fuzzytune::testing::without_verdict(one.result.err), "") << c.args;
        expect_same_run(run_fresh(args + " --threads 15"), one, c.args);

        const auto log = lines_of(one.log);
        ASSERT_EQ(log.size(), c.generations) << c.args;
        for (std::size_t g = 1; g < log.size(); ++g) {
            EXPECT_LE(std::stod(log[g]), std::stod(log[g - 1])) << c.args << ", generation " << g;
        }
        const std::string last_block =
            "\n\n Error = " + log.back() + "   Iteration = " + std::to_string(c.generations - 1) + "   ";
        EXPECT_NE(one.result.out.find(last_block), std::string::npos) << c.args;
        const Result evaluated = run_binary(dir, "", "--evaluate b.json");
        EXPECT_EQ(evaluated.out, log.back() + "\n") << c.args << ": " << evaluated.err;
    }
}

// Naming the built-in GA is the same as naming no method.
TEST(Method, GaByNameIsTheDefaultRun) {
    const std::string args = "--seed 2 --population 30 --mutants 3 --immigrants 3 --generations 4";
    const Outputs unnamed = run_fresh(args);
    ASSERT_EQ(unnamed.result.status, 0) << unnamed.result.err;
    expect_same_run(run_fresh(args + " --method ga"), unnamed, "--method ga");
}

TEST(Method, HelpMethodListsTheParametersWithTheirDefaults) {
    TempDir dir;
    const Result pso = run_binary(dir, "", "--help-method pso");
    EXPECT_EQ(pso.status, 0);
    EXPECT_EQ(pso.err, "");
    EXPECT_EQ(pso.out,
              "pso: particle swarm\n"
              "runs all its generations in one go; --checkpoint is refused\n"
              "  omega=0.7298                  0 ... 1\n"
              "  eta1=2.05                     0 ... 4\n"
              "  eta2=2.05                     0 ... 4\n"
              "  max_vel=0.5                   above 0, at most 1\n"
              "  variant=5                     1 ... 6\n"
              "  neighb_type=2                 1 ... 4: gbest, lbest, von Neumann, adaptive random\n"
              "  neighb_param=4                1 or more; with neighb_type=2 2 ... 2 x the population + 1, with 4 "
              "at most the population\n");
    EXPECT_EQ(written_in(dir), std::vector<std::string>{});
}

// The built-in GA's own settings, which a run of it asks for when they are not given.
// What a method needs beside the tests' settings: the GA its mutants and immigrants, a method of
// several objectives its objectives (and nsga2 a population of a multiple of 4 for their 63).
std::string own_settings(const std::string& method) {
    if (method_multi_objective(method)) {
        return " --objectives cost,effort --scenarios robust:3";
    }
    return method == "ga" ? " --mutants 6 --immigrants 6" : "";
}
std::string population_for(const std::string& method) { return method == "nsga2" ? "64" : "63"; }

// Every method of the registry: its help's second line says whether it takes --checkpoint,
// and a run with --checkpoint is taken or refused as it says.
TEST(Method, EveryMethodsHelpSaysWhetherARunTakesACheckpoint) {
    const std::string one_call = "runs all its generations in one go; --checkpoint is refused\n";
    const std::string resumes = "runs one generation at a time; --checkpoint and --resume take it up exactly\n";
    for (const std::string& name : method_names()) {
        TempDir dir;
        const Result help = run_binary(dir, "", "--help-method " + name);
        EXPECT_EQ(help.status, 0) << name << ": " << help.err;
        EXPECT_EQ(help.out.rfind(name + ": ", 0), 0u) << name << ": " << help.out;
        const std::string how = help.out.substr(help.out.find('\n') + 1, resumes.size());
        ASSERT_TRUE(how == resumes || how.rfind(one_call, 0) == 0) << name << ": " << help.out;

        const Result run = run_binary(dir, "", "--method " + name + own_settings(name) +
                                                   " --seed 1 --population " + population_for(name) +
                                                   " --generations 0 --folder . "
                                                   "--trace t.txt --checkpoint k.ckpt");
        if (how == resumes) {
            EXPECT_EQ(run.status, 0) << name << ": " << run.err;
        } else {
            EXPECT_EQ(run.status, 2) << name;
            EXPECT_EQ(run.err.rfind("fuzzytune: --checkpoint: method '" + name + "' runs all", 0), 0u) << run.err;
        }
    }
}

TEST(Method, BadChoicesAreRefusedWithExitTwoAndNothingWritten) {
    const std::string settings = " --seed 1 --population 20 --generations 3";
    // The lists the messages give, from the registry.
    std::string all;
    std::string resuming;
    for (const std::string& name : method_names()) {
        all += (all.empty() ? "" : ", ") + name;
        if (method_resumes(name)) {
            resuming += (resuming.empty() ? "" : ", ") + name;
        }
    }
    struct Case {
        std::string args;
        std::string message;
    };
    const Case cases[] = {
        {"--method nosuch" + settings, "fuzzytune: unknown method 'nosuch' (the methods: " + all + ")\n"},
        {"--method pso:foo=1" + settings, "fuzzytune: method 'pso': no parameter 'foo' (its parameters: omega, "},
        {"--method pso:omega=abc" + settings, "fuzzytune: method 'pso': omega=abc: the value must be a finite number"},
        {"--method de --mutants 4" + settings, "fuzzytune: --mutants belongs to --method ga, not to --method de"},
        {"--method sea --immigrants 4" + settings, "fuzzytune: --immigrants belongs to --method ga, not to --method sea"},
        {"--method pso --checkpoint run.ckpt" + settings,
         "fuzzytune: --checkpoint: method 'pso' runs all its generations in one call, so a stopped run could not "
         "go on exactly as it would have; the methods that resume: " + resuming + "\n"},
        {"--method gaco" + settings, "fuzzytune: method 'gaco' with a population of 20: "},
        {"--help-method nosuch", "fuzzytune: unknown method 'nosuch'"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        const Result r = run_binary(dir, "", with_outputs(c.args));
        EXPECT_EQ(r.status, 2) << c.args;
        EXPECT_EQ(r.err.rfind(c.message, 0), 0u) << c.args << ": " << r.err;
        EXPECT_EQ(lines_of(r.err).size(), 1u) << c.args << ": " << r.err;
        EXPECT_EQ(r.out, "") << c.args;
        EXPECT_EQ(written_in(dir), std::vector<std::string>{}) << c.args;
    }
}

int generations_in(const std::string& checkpoint) {
    return CheckpointReader(checkpoint).state().generations_done();
}

// A run stopped by its number of generations and taken up with a larger one, on another
// thread count, ends exactly as the run made in one go: every method that resumes.
TEST(Method, AResumedRunEqualsTheUninterruptedRun) {
    for (const std::string& method : method_names()) {
        if (!method_resumes(method)) {
            continue;
        }
        const std::string settings =
            "--method " + method + own_settings(method) + " --seed 6 --population " + population_for(method) +
            " --checkpoint run.ckpt";
        const Outputs whole = run_fresh(settings + " --generations 9 --threads 3");
        ASSERT_EQ(whole.result.status, 0) << method << ": " << whole.result.err;

        TempDir dir;
        const Outputs first = run_in(dir, settings + " --generations 4 --threads 1");
        ASSERT_EQ(first.result.status, 0) << method << ": " << first.result.err;
        ASSERT_EQ(generations_in(dir / "run.ckpt"), 4) << method;
        Outputs resumed = run_in(dir, "--resume run.ckpt --generations 9 --threads 15");
        ASSERT_EQ(resumed.result.status, 0) << method << ": " << resumed.result.err;
        resumed.result.out = first.result.out + resumed.result.out;
        expect_same_run(resumed, whole, method);
        EXPECT_TRUE(resumed.checkpoint == whole.checkpoint) << method << ": checkpoint differs";
    }
}

// The same after SIGTERM: the checkpoint written at the stop goes on to the same end.
TEST(Method, ARunStoppedBySigtermResumesExactly) {
    const std::string settings = "--method sade --seed 8 --population 20 --checkpoint run.ckpt --generations 300";
    const Outputs whole = run_fresh(settings);
    ASSERT_EQ(whole.result.status, 0) << whole.result.err;

    TempDir dir;
    std::vector<std::string> args;
    {
        std::istringstream words(with_outputs(settings + " --threads 2"));
        for (std::string word; words >> word;) {
            args.push_back(word);
        }
    }
    const pid_t pid = start_binary(dir, "", args);
    wait_for_log(dir / kLogName, 3);
    ASSERT_EQ(signal_and_wait(pid, SIGTERM), 128 + SIGTERM);
    const int saved = generations_in(dir / "run.ckpt");
    ASSERT_GE(saved, 3);
    ASSERT_LT(saved, 300);
    EXPECT_EQ(fuzzytune::testing::without_verdict(read_file(dir / ".stderr")), "fuzzytune: stopped by SIGTERM after " + std::to_string(saved) + " generations\n");
    const std::string before = read_file(dir / ".stdout");

    Outputs resumed = run_in(dir, "--resume run.ckpt --threads 5");
    ASSERT_EQ(resumed.result.status, 0) << resumed.result.err;
    resumed.result.out = before + resumed.result.out;
    expect_same_run(resumed, whole, "after SIGTERM");
    EXPECT_TRUE(resumed.checkpoint == whole.checkpoint) << "checkpoint differs";
}

}  // namespace
}  // namespace fuzzytune
