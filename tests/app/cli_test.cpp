/*
 * Runs the built program as a user would, with typed answers on standard input and options on the
 * command line, and judges it by exit status, both output streams and the log and trace files it
 * leaves. answers() and trace_args() build the two inputs, run_binary() hands back what the run
 * gave, and read_file() and lines_of() fetch the files from the run's TempDir. Many comparisons
 * are byte for byte, so a changed blank or digit in a prompt, report or message shows up here.
 */
#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

#include "KernelVariants.hpp"
#include "RunBinary.hpp"

namespace fuzzytune {
namespace {

using testing::exists;
using testing::kLogName;
using testing::lines_of;
using testing::quote;
using testing::read_file;
using testing::run_binary;
using testing::TempDir;

// Everything the dialogue prints before the first report block. The typed answers come through
// standard input and are not echoed, so the five prompts follow one another directly; tests cut
// off kPrompts.size() characters to reach the report.
const std::string kPrompts =
    " Enter Total Population Size for Genetic Algorithm : "
    "\n Enter Population Size for Mutation : "
    "\n Enter Population Size for create New Population : "
    "\n Enter Iteration for Genetic Algorithm : "
    "\nPlease Enter The Address for Output File(e.g: C:/Folder or D:/) :\n - ";

// The settings must already hold the four numbers, each ended by a newline; the folder is the
// fifth answer. For example "40\n4\n4\n20\n" and "." give population 40, mutation 4, new
// population 4, 20 iterations and the current folder.
std::string answers(const std::string& settings, const std::string& folder) {
    return settings + folder + "\n";
}

// Sends the trace into the test's own folder instead of the default path. An explicit extra
// replaces the default text as a whole, so a caller that passes one has to repeat --seed if it
// needs a repeatable run.
std::string trace_args(const TempDir& dir, const std::string& extra = "--seed 1") {
    return extra + " --trace " + quote(dir / "x1.txt");
}

TEST(Cli, RunsTheDialogueAndWritesReportLogAndTrace) {
    TempDir dir;
    const auto r = run_binary(dir, answers("40\n4\n4\n20\n", dir.path()), trace_args(dir));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(fuzzytune::testing::without_verdict(r.err), "");
    // A search backwards that may only start at 0 is a test for a prefix. It is an ASSERT because
    // the report is cut out below by the length of the prompts.
    ASSERT_EQ(r.out.rfind(kPrompts, 0), 0u);

    const auto log = lines_of(read_file(dir / kLogName));
    ASSERT_EQ(log.size(), 20u);
    const auto trace = lines_of(read_file(dir / "x1.txt"));
    // The trace keeps its 200 lines whatever the number of generations: it holds one trajectory,
    // not one for each of the 20 generations.
    ASSERT_EQ(trace.size(), 200u);
    EXPECT_EQ(trace[0], "0.000000");
    EXPECT_EQ(trace[1], "0.013333");

    // One block per generation: its best cost is the log line, re-runs equal the stored costs.
    const std::string body = r.out.substr(kPrompts.size());
    // Offset of the current block in the body. Each turn moves it just past the block it checked,
    // so stray text between two blocks makes the next head comparison fail, and the check after
    // the loop catches text behind the last one.
    std::size_t at = 0;
    for (int g = 0; g < 20; ++g) {
        // The log line is pasted in as text, not as a number, so the report has to print the cost
        // with the very digits of the log, twice in the same line.
        const std::string head = "\n\n Error = " + log[g] + "   Iteration = " + std::to_string(g) +
                                 "   Error pop(1) = " + log[g] + "     Error pop(2) = ";
        ASSERT_EQ(body.compare(at, head.size(), head), 0) << "generation " << g << "\n"
                                                          << body.substr(at, 200);
        const std::size_t end = body.find("\n", at + head.size());
        const std::string tail = body.substr(at + head.size(), end - at - head.size());
        // The separator is five characters long, hence comma + 5 below. For a tail "0.5  ,  0.5"
        // the comma offset is 3, and the parts 0 to 2 and from 8 on must be the same text.
        const std::size_t comma = tail.find("  ,  ");
        ASSERT_NE(comma, std::string::npos);
        EXPECT_EQ(tail.substr(0, comma), tail.substr(comma + 5));
        const std::size_t output = body.find("\n Output Membership Function :\n", at);
        ASSERT_NE(output, std::string::npos);
        // The title searched for is 31 characters long with both its newlines, so the search
        // starts at the row of values and finds that row's end.
        const std::size_t values_end = body.find('\n', output + 31);
        ASSERT_EQ(body.compare(values_end, 2, "\n\n"), 0);
        at = values_end + 2;
    }
    EXPECT_EQ(at, body.size());
}

// One generation gives exactly one block: two empty lines, the head line, three pairs of title and
// values, and a closing empty line, which makes the 10 lines.
TEST(Cli, ReportBlockLayout) {
    TempDir dir;
    const auto r = run_binary(dir, answers("10\n0\n5\n1\n", dir.path()), trace_args(dir));
    ASSERT_EQ(r.status, 0) << r.err;
    const auto lines = lines_of(r.out.substr(kPrompts.size()));
    ASSERT_EQ(lines.size(), 10u);
    EXPECT_EQ(lines[0], "");
    EXPECT_EQ(lines[1], "");
    EXPECT_EQ(lines[2].rfind(" Error = ", 0), 0u);
    EXPECT_EQ(lines[3], " Error Membership Function :");
    EXPECT_EQ(lines[5], " Derivative of Error Membership Function :");
    EXPECT_EQ(lines[7], " Output Membership Function :");
    for (int i : {4, 6, 8}) {
        int separators = 0;
        // Going on at p + 2 steps over the pair of blanks just counted, so a pair counts once and
        // a wider gap would raise the count above 6.
        for (std::size_t p = lines[i].find("  "); p != std::string::npos; p = lines[i].find("  ", p + 2)) {
            ++separators;
        }
        EXPECT_EQ(separators, 6) << lines[i];
    }
    EXPECT_EQ(lines[9], "");
    EXPECT_EQ(r.out.substr(r.out.size() - 2), "\n\n");
}

// Recorded runs, made by an independent reference with MPFR's sine and cosine: any change of
// an evaluation order, or a build type or thread count that computes differently, shows up
// here byte for byte.
TEST(Cli, RecordedRunsReproduceExactly) {
    // The name is the base of the three recorded files (.out, .log, .trace) and spells out the
    // seed and the four settings: seed3_40_4_4_30 is seed 3 with the answers 40, 4, 4 and 30. The
    // fields must be kept in step by hand.
    struct Case {
        const char* name;
        const char* settings;
        const char* seed;
    };
    // seed12_200_20_20_60 is one that the C library's sine and cosine got wrong.
    for (const Case& c : {Case{"seed1_30_3_5_6", "30\n3\n5\n6\n", "1"}, Case{"seed2_2_0_2_6", "2\n0\n2\n6\n", "2"},
                          Case{"seed3_40_4_4_30", "40\n4\n4\n30\n", "3"},
                          Case{"seed6_40_6_6_30", "40\n6\n6\n30\n", "6"},
                          Case{"seed3_100_10_10_40", "100\n10\n10\n40\n", "3"},
                          Case{"seed12_200_20_20_60", "200\n20\n20\n60\n", "12"}}) {
        // Both thread counts are held against the same recording, so a result that depends on how
        // the work is shared out fails for at least one of them.
        for (const char* threads : {"1", "4"}) {
            TempDir dir;
            const auto r = run_binary(dir, answers(c.settings, "."),
                                      trace_args(dir, std::string("--seed ") + c.seed + " --threads " + threads));
            ASSERT_EQ(r.status, 0) << r.err;
            const std::string golden = std::string(FUZZYTUNE_GOLDEN_DIR) + "/" + c.name;
            EXPECT_EQ(r.out, read_file(golden + ".out")) << c.name;
            EXPECT_EQ(read_file(dir / kLogName), read_file(golden + ".log")) << c.name;
            EXPECT_EQ(read_file(dir / "x1.txt"), read_file(golden + ".trace")) << c.name;
        }
    }
}

TEST(Cli, SameSeedSameBytes) {
    TempDir a;
    TempDir b;
    const std::string settings = "30\n3\n5\n8\n";
    const auto ra = run_binary(a, answers(settings, "."), trace_args(a, "--seed 77"));
    const auto rb = run_binary(b, answers(settings, "."), trace_args(b, "--seed 77"));
    ASSERT_EQ(ra.status, 0) << ra.err;
    ASSERT_EQ(rb.status, 0) << rb.err;
    EXPECT_EQ(ra.out, rb.out);
    EXPECT_EQ(read_file(a / kLogName), read_file(b / kLogName));
    EXPECT_EQ(read_file(a / "x1.txt"), read_file(b / "x1.txt"));
    // Reusing b is harmless, because its files were compared above and only standard output is
    // looked at from here on. The other seed shows that the equality above is not simply output
    // that ignores the seed.
    const auto rc = run_binary(b, answers(settings, "."), trace_args(b, "--seed 78"));
    EXPECT_NE(ra.out, rc.out);
}

// In these cases mutation plus new population stays below the population size (6 + 6 of 40, 0 + 3
// of 41, 5 + 5 of 21, none of 20), so some of the old rows survive a generation. The generations
// field repeats the fourth answer.
TEST(Cli, BestCostNeverRisesWhileParentsAreKept) {
    struct Case {
        const char* settings;
        std::size_t generations;
    };
    for (const Case& c : {Case{"40\n6\n6\n30\n", 30}, Case{"41\n0\n3\n25\n", 25},
                          Case{"21\n5\n5\n25\n", 25}, Case{"20\n0\n0\n25\n", 25}}) {
        TempDir dir;
        const auto r = run_binary(dir, answers(c.settings, "."), trace_args(dir, "--seed 5"));
        ASSERT_EQ(r.status, 0) << r.err;
        const auto log = lines_of(read_file(dir / kLogName));
        ASSERT_EQ(log.size(), c.generations);
        for (std::size_t i = 1; i < log.size(); ++i) {
            // Equal neighbours are allowed: a generation that finds nothing better repeats the
            // best cost. The comparison is on the printed values.
            EXPECT_LE(std::stod(log[i]), std::stod(log[i - 1])) << c.settings << " line " << i;
        }
    }
}

// The settings go up to the limits: 0 + 3 fills a population of 3 completely, and 2 is the
// smallest population accepted. Only a normal end and one log line a generation are asked for;
// nothing is said about the cost, which may rise here.
TEST(Cli, BlocksReachingIntoTheParentsStillRun) {
    for (const char* settings : {"10\n4\n4\n5\n", "10\n0\n8\n5\n", "10\n8\n0\n5\n", "3\n0\n3\n5\n",
                                 "7\n0\n0\n5\n", "6\n0\n0\n5\n", "2\n0\n0\n5\n"}) {
        TempDir dir;
        const auto r = run_binary(dir, answers(settings, "."), trace_args(dir));
        EXPECT_EQ(r.status, 0) << settings << r.err;
        EXPECT_EQ(lines_of(read_file(dir / kLogName)).size(), 5u) << settings;
    }
}

TEST(Cli, ThreadCountDoesNotChangeTheOutput) {
    // Large enough blocks to be shared out, including odd offspring blocks and blocks that
    // reach into the parents.
    for (const char* settings : {"200\n20\n20\n4\n", "201\n0\n0\n4\n", "200\n80\n60\n4\n",
                                 "151\n0\n1\n4\n"}) {
        TempDir one;
        // The run with one thread is the reference for this setting; the others differ from it in
        // the thread count alone, with the seed kept at 9.
        const auto r1 = run_binary(one, answers(settings, "."), trace_args(one, "--seed 9 --threads 1"));
        ASSERT_EQ(r1.status, 0) << r1.err;
        for (const char* threads : {"2", "5", "16"}) {
            TempDir many;
            const auto rn = run_binary(many, answers(settings, "."),
                                       trace_args(many, std::string("--seed 9 --threads ") + threads));
            ASSERT_EQ(rn.status, 0) << rn.err;
            EXPECT_EQ(rn.out, r1.out) << settings << " with " << threads << " threads";
            EXPECT_EQ(read_file(many / kLogName), read_file(one / kLogName));
            EXPECT_EQ(read_file(many / "x1.txt"), read_file(one / "x1.txt"));
        }
    }
}

// Sine and cosine are the program's own, correctly rounded: neither the kernel variant, nor
// the thread count, nor the C library's choice of its own variants changes a byte. With the
// C library's sine and cosine this run diverged at generation 33 when the library was forced
// off its FMA variant.
TEST(Cli, KernelThreadsAndLibraryVariantDoNotChangeTheOutput) {
    const std::string settings = "400\n300\n50\n40\n";
    TempDir base;
    const auto r1 = run_binary(base, answers(settings, "."), trace_args(base, "--seed 3 --threads 1"));
    ASSERT_EQ(r1.status, 0) << r1.err;
    struct Variant {
        std::string env;
        const char* threads;
    };
    // glibc reads this variable when a process starts, so it has to be in the environment of the
    // program run, not set inside it. The minus signs mask the named processor features.
    const char* const other_library = "GLIBC_TUNABLES=glibc.cpu.hwcaps=-AVX2,-FMA";
    std::vector<Variant> variants = {Variant{other_library, "1"},
                                     Variant{"GLIBC_TUNABLES=glibc.cpu.hwcaps=-AVX2,-FMA FUZZYTUNE_KERNEL=sse2", "3"}};
    // Every kernel variant the processor has, each at a thread count of its own.
    const char* const threads[] = {"1", "4", "15", "2"};
    // The table is indexed by the value of the Kernel, so it needs an entry for each one; a kernel
    // added without a thread count stops the build here instead of reading past the end.
    static_assert(std::size(threads) == kAllKernels.size());
    for (Kernel k : testing::available_kernels()) {
        // Indexing by the kernel, not by a loop counter, keeps each kernel's thread count the same
        // on processors that lack some of the others.
        variants.push_back(Variant{std::string("FUZZYTUNE_KERNEL=") + kernel_name(k), threads[static_cast<int>(k)]});
    }
    for (const Variant& v : variants) {
        TempDir dir;
        const auto r = run_binary(dir, answers(settings, "."),
                                  trace_args(dir, std::string("--seed 3 --threads ") + v.threads), v.env);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, r1.out) << v.env << " with " << v.threads << " threads";
        EXPECT_EQ(read_file(dir / kLogName), read_file(base / kLogName)) << v.env;
        EXPECT_EQ(read_file(dir / "x1.txt"), read_file(base / "x1.txt")) << v.env;
    }
}

// With no generation to report, the output ends after the last prompt. The log is created all the
// same but stays empty, while the trace, which needs a best row, is not created.
TEST(Cli, ZeroIterationsLeavesAnEmptyLogAndNoTrace) {
    TempDir dir;
    const auto r = run_binary(dir, answers("10\n2\n2\n0\n", "."), trace_args(dir));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, kPrompts);
    EXPECT_TRUE(exists(dir / kLogName));
    EXPECT_EQ(read_file(dir / kLogName), "");
    EXPECT_FALSE(exists(dir / "x1.txt"));
}

TEST(Cli, FolderIsTakenAsTypedWithTheLogNameAppended) {
    TempDir dir;
    // "sub/" gives two slashes before the name, which the file system takes as one.
    ASSERT_EQ(std::system(("mkdir " + quote(dir / "sub")).c_str()), 0);
    // Only the text up to the first blank is the folder: the word after "sub/" is dropped, and the
    // log is expected inside sub.
    const auto r = run_binary(dir, answers("6\n0\n3\n2\n", "sub/ ignored"), trace_args(dir));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(lines_of(read_file(dir / ("sub/" + kLogName))).size(), 2u);
}

// The word "Address" occurs only in the fifth prompt, so its absence shows that the run stopped
// before asking for the folder. The last case is one over the limit: 6 + 5 = 11 in a population of
// 10.
TEST(Cli, RefusedSettingsStopBeforeTheFolderPrompt) {
    struct Case {
        const char* settings;
        const char* message;
    };
    const Case cases[] = {
        {"1\n0\n0\n5\n", "fuzzytune: pop_size must be at least 2, got 1\n"},
        {"10\n-2\n0\n5\n", "fuzzytune: mutation must be at least 0, got -2\n"},
        {"10\n0\n-1\n5\n", "fuzzytune: new_pop must be at least 0, got -1\n"},
        {"10\n6\n5\n5\n",
         "fuzzytune: mutation + new_pop must be at most pop_size (10), got 6 + 5 = 11\n"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        const auto r = run_binary(dir, answers(c.settings, "."), trace_args(dir));
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err, c.message);
        EXPECT_EQ(r.out.find("Address"), std::string::npos);
        EXPECT_FALSE(exists(dir / kLogName));
    }
}

TEST(Cli, EndOfInputIsAnErrorNotAGuess) {
    struct Case {
        const char* input;
        const char* named;
    };
    // A log in the root may be left from something else, so the check at the end counts only when
    // there was none before these runs.
    const bool root_log_existed = exists("/" + kLogName);
    // Each case ends the input one answer later than the one before and names the answer that is
    // then lacking. The last one types only blanks and empty lines, which do not count as a
    // folder.
    const Case cases[] = {
        {"", "pop_size"},          {"10\n", "mutation"}, {"10\n1\n", "new_pop"},
        {"10\n1\n1\n", "iteration"}, {"10\n1\n1\n3\n", "output folder"},
        {"10\n1\n1\n3\n  \n\n", "output folder"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        const auto r = run_binary(dir, c.input, trace_args(dir));
        EXPECT_EQ(r.status, 2) << c.input;
        EXPECT_EQ(r.err.rfind("fuzzytune: ", 0), 0u) << r.err;
        EXPECT_NE(r.err.find(c.named), std::string::npos) << r.err;
    }
    if (!root_log_existed) {
        EXPECT_FALSE(exists("/" + kLogName));  // an empty folder must not mean the root
    }
}

TEST(Cli, AMissingOutputFolderIsBadInputRefusedBeforeTheRun) {
    TempDir dir;
    const std::string folder = dir / "missing";
    const auto r = run_binary(dir, answers("10\n1\n1\n3\n", folder), trace_args(dir));
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "fuzzytune: output folder '" + folder + "': No such file or directory\n");
    EXPECT_EQ(r.out, kPrompts);
    // The same folder given as an option is refused too, but under the option's name, and the
    // input leaves out the fifth answer.
    const auto given = run_binary(dir, "10\n1\n1\n3\n", trace_args(dir) + " --folder " + folder);
    EXPECT_EQ(given.status, 2);
    EXPECT_EQ(given.err, "fuzzytune: --folder " + folder + ": No such file or directory\n");
    EXPECT_FALSE(exists(dir / "x1.txt"));
}

TEST(Cli, UnwritableTraceWarnsOnceAndTheRunGoesOn) {
    TempDir dir;
    // The trace path lies in a folder that does not exist, so trace_args() cannot be used. Four
    // generations must still give a single warning, not one each, and a complete log.
    const auto r = run_binary(dir, answers("10\n1\n1\n4\n", "."),
                              "--seed 3 --trace " + quote(dir / "no/such/x1.txt"));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(lines_of(fuzzytune::testing::without_verdict(r.err)).size(), 1u) << r.err;
    EXPECT_EQ(r.err.rfind("fuzzytune: warning: ", 0), 0u);
    EXPECT_NE(r.err.find("--trace"), std::string::npos);
    EXPECT_EQ(lines_of(read_file(dir / kLogName)).size(), 4u);
}

TEST(Cli, Options) {
    TempDir dir;
    const auto help = run_binary(dir, "", "--help");
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.rfind("usage: fuzzytune", 0), 0u);
    const auto version = run_binary(dir, "", "--version");
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "fuzzytune 1.0.0\nsine and cosine: correctly rounded\n");

    // Each of these must be refused before the dialogue begins: no prompt on standard output and a
    // single line on standard error. The answers on standard input are valid, so the status 2 can
    // only come from the options.
    for (const char* bad : {"--bogus", "--seed", "--seed x", "--seed -1", "--seed 4294967296",
                            "--seed 12x", "--trace", "extra", "--threads 0", "--checkpoint=",
                            "--checkpoint-every 5", "--checkpoint c --checkpoint-every -1",
                            "--checkpoint c --checkpoint-every 1e3", "--checkpoint c --checkpoint-every .",
                            "--checkpoint c --checkpoint-every 2.5.1", "--resume", "--resume c --population 5", "--resume c --folder .",
                            "--resume c --generations -1", "--resume c --generations 2147483648",
                            "--resume c --seed 1"}) {
        const auto r = run_binary(dir, "10\n1\n1\n1\n.\n", bad);
        EXPECT_EQ(r.status, 2) << bad;
        EXPECT_EQ(r.out, "") << bad;
        EXPECT_EQ(lines_of(r.err).size(), 1u) << bad << ": " << r.err;
        EXPECT_EQ(r.err.rfind("fuzzytune: ", 0), 0u) << bad;
    }
    // 4294967295 is 2^32 - 1, the largest seed taken; 4294967296 is in the refused list above.
    // This run also covers the form with an equals sign and is the reference for the run with
    // checkpoints below.
    const auto seeded = run_binary(dir, "10\n1\n1\n1\n.\n", "--seed=4294967295 --trace=t.txt");
    EXPECT_EQ(seeded.status, 0) << seeded.err;
    const auto checkpointed = run_binary(dir, "10\n1\n1\n1\n.\n",
                                         "--seed 4294967295 --trace t.txt --checkpoint c --checkpoint-every 0.25");
    EXPECT_EQ(checkpointed.status, 0) << checkpointed.err;
    EXPECT_EQ(checkpointed.out, seeded.out);
}

}  // namespace
}  // namespace fuzzytune
