// Hostile input aimed at the optimiser library through the program: parameters at the edges
// of what the library checks, boxes it cannot draw from, saved states made by hand.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "RunBinary.hpp"

namespace fuzzytune {
namespace {

using testing::lines_of;
using testing::quote;
using testing::read_file;
using testing::Result;
using testing::TempDir;
using testing::write_file;

// The names in `dir` other than the test's own stdin, stdout and stderr.
std::vector<std::string> written_in(const TempDir& dir) {
    std::vector<std::string> names;
    if (DIR* d = ::opendir(dir.path().c_str())) {
        while (const dirent* e = ::readdir(d)) {
            const std::string name = e->d_name;
            if (name != "." && name != ".." && name[0] != '.') {
                names.push_back(name);
            }
        }
        ::closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Runs the program in `dir` under `timeout`, so that a hang shows as status 137 (a run stops
// only at a generation's end on the first SIGTERM, and a hang has none).
Result run_bounded(const TempDir& dir, const std::string& args, int seconds = 30) {
    const std::string command = "cd " + quote(dir.path()) + " && timeout -s KILL " + std::to_string(seconds) + " " +
                                quote(FUZZYTUNE_BINARY) + " " + args + " < /dev/null > .stdout 2> .stderr";
    const int raw = std::system(command.c_str());
    Result r;
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
    r.out = read_file(dir / ".stdout");
    r.err = read_file(dir / ".stderr");
    return r;
}

struct Refusal {
    std::string args;
    const char* message;  // the start of the one line on stderr
};

// Each refused with exit status 2 and one line, before anything is written.
void expect_refused(const std::vector<Refusal>& cases) {
    for (const Refusal& c : cases) {
        TempDir dir;
        const Result r = run_bounded(dir, c.args + " --folder . --seed 1 --trace x.txt --no-progress");
        EXPECT_EQ(r.status, 2) << c.args << ": " << r.err;
        EXPECT_EQ(r.err.rfind(c.message, 0), 0u) << c.args << ": " << r.err;
        EXPECT_EQ(lines_of(r.err).size(), 1u) << c.args << ": " << r.err;
        EXPECT_EQ(written_in(dir), std::vector<std::string>{}) << c.args;
    }
}

TEST(LibraryParameters, ValuesTheLibraryDoesNotCheckAreRefusedBeforeItRuns) {
    // Each of these ended in SIGSEGV inside the library, or ran with a value its code cannot use.
    expect_refused({
        {"--method gaco:ker=0 --population 10 --generations 2", "fuzzytune: method 'gaco': ker=0: the value must be 2 "},
        {"--method gaco:ker=1 --population 10 --generations 2", "fuzzytune: method 'gaco': ker=1: the value must be 2 "},
        {"--method pso:neighb_type=2,neighb_param=22 --population 10 --generations 2",
         "fuzzytune: method 'pso' with a population of 10: neighb_param=22: the value must be 2 ... 21"},
        {"--method pso_gen:neighb_type=2,neighb_param=1 --population 10 --generations 2",
         "fuzzytune: method 'pso_gen' with a population of 10: neighb_param=1: the value must be 2 ... 21"},
        {"--method pso:neighb_type=4,neighb_param=4000000000 --population 10 --generations 2",
         "fuzzytune: method 'pso' with a population of 10: neighb_param=4000000000: the value must be at most the "
         "population"},
        {"--method simulated_annealing:bin_size=0 --population 10 --generations 2",
         "fuzzytune: method 'simulated_annealing': bin_size=0: the value must be 1 or more"},
        {"--method cmaes:sigma0=0 --population 10 --generations 2",
         "fuzzytune: method 'cmaes': sigma0=0: the value must be above 0"},
        // The library's own message names another parameter's value here.
        {"--method pso_gen:omega=-1 --population 10 --generations 2",
         "fuzzytune: method 'pso_gen': omega=-1: the value must be 0 ... 1"},
    });
    // The edges themselves run.
    for (const char* args : {"--method gaco:ker=2 --population 10", "--method gaco:ker=10 --population 10",
                             "--method pso:neighb_type=2,neighb_param=21 --population 10",
                             "--method pso:neighb_type=4,neighb_param=10 --population 10"}) {
        TempDir dir;
        const Result r = run_bounded(dir, std::string(args) + " --generations 2 --folder . --seed 1 --trace x.txt");
        EXPECT_EQ(r.status, 0) << args << ": " << r.err;
    }
}

TEST(LibraryParameters, TheCheckBeforeTheRunEndsWhateverTheSchedule) {
    // Annealing's schedule is n_T_adj x n_range_adj x bin_size x 21 evaluations; the check
    // before the run once went through all of it, and multiplied them in a signed overflow.
    TempDir dir;
    const Result r = run_bounded(dir,
                                 "--method simulated_annealing:n_T_adj=4294967295,n_range_adj=4294967295,"
                                 "bin_size=4294967295 --population 10 --generations 2 --folder . --seed 1 "
                                 "--trace x.txt --quiet",
                                 60);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(lines_of(read_file(dir / testing::kLogName)).size(), 2u);
}

TEST(LibraryBox, ABoxTheLibraryCannotDrawFromIsRefusedAndTheWidestRuns) {
    // It ended in an uncaught exception from the library, exit 134, an empty log left behind.
    expect_refused({
        {"--method de --bounds 1e308,1,1 --population 10 --generations 2",
         "fuzzytune: option --bounds 1e308,1,1: the error range [-1e+308, 1e+308] is wider than the library draws "
         "from (half-widths of at most 8.988465674311579e+307)"},
        {"--method sga --bounds 5,1,9e307 --population 10 --generations 2",
         "fuzzytune: option --bounds 5,1,9e307: the output range "},
    });
    // The widest box the library draws from: every method goes through its generations,
    // though every cost is infinite (the bees once searched for ever for a source to visit).
    for (const char* method : {"de", "pso", "sga", "cmaes", "xnes", "gaco:ker=10", "bee_colony", "sea",
                               "simulated_annealing", "sade", "de1220", "pso_gen"}) {
        TempDir dir;
        const Result r = run_bounded(dir, std::string("--method ") + method +
                                              " --bounds 8.988465674311579e307,8e307,1e307 --population 10 "
                                              "--generations 3 --folder . --seed 1 --trace x.txt --quiet");
        EXPECT_EQ(r.status, 0) << method << ": " << r.err;
        // A method may end early by its own tolerances, all costs being alike.
        EXPECT_GE(lines_of(read_file(dir / testing::kLogName)).size(), 1u) << method;
    }
}

TEST(LibraryMemory, APopulationTheLibraryCannotHoldIsRefusedBeforeItIsBuilt) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer needs more address space than the limit leaves";
#endif
    // Two million rows of the GA's own would fit in the limit (about 0.5 GB); the library's
    // population of them, which the check of the method builds, does not. It was allocated,
    // gigabytes of it without a limit, before "out of memory".
    TempDir dir;
    const std::string command = "cd " + quote(dir.path()) + " && prlimit --as=1000000000 " + quote(FUZZYTUNE_BINARY) +
                                " --method de --population 2000000 --generations 1 --folder . --seed 1 --trace x.txt"
                                " < /dev/null > .stdout 2> .stderr";
    const int raw = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(raw));
    if (WEXITSTATUS(raw) == 127) {
        GTEST_SKIP() << "no prlimit";
    }
    EXPECT_EQ(WEXITSTATUS(raw), 1);
    EXPECT_EQ(read_file(dir / ".stderr").rfind("fuzzytune: pop_size 2000000 needs about 4 GB of memory", 0), 0u)
        << read_file(dir / ".stderr");
    EXPECT_EQ(written_in(dir), std::vector<std::string>{});
}

}  // namespace
}  // namespace fuzzytune
