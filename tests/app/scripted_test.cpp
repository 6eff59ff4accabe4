/*
 * Runs the program's binary in temporary folders and compares its exit status, output, log and
 * trace with those of another run. full_run gives the reference, with the five settings typed on
 * standard input; the tests then repeat it with options in place of answers, with stopping rules,
 * quietly or with a progress line. blocks_of cuts standard output where a generation's block
 * begins, so the prompts fall away and blocks can be matched by index with the log's lines. The
 * comparisons rest on a fixed seed, except where the clock's seed is itself under test.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "RunBinary.hpp"

namespace fuzzytune {
namespace {

using testing::kLogName;
using testing::lines_of;
using testing::read_file;
using testing::Result;
using testing::run_binary;
using testing::TempDir;

struct Prompt {
    const char* option;
    const char* text;
};
// The rows stand in the order the program asks, since the first test uses one index for a row, its
// answer and its mask bit. The texts go into the expected standard output as they are, down to the
// last space.
const Prompt kPromptList[] = {
    {"--population", " Enter Total Population Size for Genetic Algorithm : "},
    {"--mutants", "\n Enter Population Size for Mutation : "},
    {"--immigrants", "\n Enter Population Size for create New Population : "},
    {"--generations", "\n Enter Iteration for Genetic Algorithm : "},
    {"--folder", "\nPlease Enter The Address for Output File(e.g: C:/Folder or D:/) :\n - "},
};

// The console blocks of a run's stdout, in order, without the prompts before them.
std::vector<std::string> blocks_of(const std::string& out) {
    const std::string opening = "\n\n Error = ";
    std::vector<std::string> blocks;
    std::size_t at = out.find(opening);
    while (at != std::string::npos) {
        // The search goes on behind the opening just found, or it would find the same one again
        // without end. The last block has no successor and runs to the end of the output.
        const std::size_t next = out.find(opening, at + opening.size());
        blocks.push_back(out.substr(at, next == std::string::npos ? std::string::npos : next - at));
        at = next;
    }
    return blocks;
}

// Joins the leading blocks in order; a count above their number simply takes them all.
std::string joined(const std::vector<std::string>& blocks, std::size_t count) {
    std::string text;
    for (std::size_t i = 0; i < count && i < blocks.size(); ++i) {
        text += blocks[i];
    }
    return text;
}

// 40/4/4/40 with seed 2, all five answers typed.
Result full_run(const TempDir& dir, const std::string& extra = "") {
    return run_binary(dir, "40\n4\n4\n40\n.\n", "--seed 2 --trace x1.txt " + extra);
}

TEST(Scripted, OptionsAnswerTheirPromptsAndGiveTheSameFiles) {
    TempDir typed;
    const Result reference = full_run(typed);
    ASSERT_EQ(reference.status, 0) << reference.err;
    const std::string answers[] = {"40", "4", "4", "40", "."};

    // Which of the five answers are given as options, as a bit mask in prompt order.
    for (unsigned mask : {0x1fu, 0x01u, 0x10u, 0x0au, 0x0fu, 0x15u}) {
        TempDir dir;
        std::string args = "--seed 2 --trace x1.txt";
        std::string input;
        std::string prompts;
        for (int i = 0; i < 5; ++i) {
            // Bit i decides for answer i: mask 0x0a has bits 1 and 3 set, so mutants and
            // generations go as options, while 40, 4 and "." are typed and only their three
            // prompts are expected.
            if (mask & (1u << i)) {
                args += std::string(" ") + kPromptList[i].option + " " + answers[i];
            } else {
                input += answers[i] + "\n";
                prompts += kPromptList[i].text;
            }
        }
        // With all five given, standard input is not read at all: it holds a wrong answer.
        const Result r = run_binary(dir, mask == 0x1f ? "7\n" : input, args);
        ASSERT_EQ(r.status, 0) << args << ": " << r.err;
        EXPECT_EQ(fuzzytune::testing::without_verdict(r.err), "") << args;
        // The reference was typed in full, so its own prompts are cut off by blocks_of and
        // replaced by those this mask leaves open. Its 40 generations make 40 blocks, so the whole
        // run is compared.
        EXPECT_EQ(r.out, prompts + joined(blocks_of(reference.out), 40)) << args;
        EXPECT_EQ(read_file(dir / kLogName), read_file(typed / kLogName)) << args;
        EXPECT_EQ(read_file(dir / "x1.txt"), read_file(typed / "x1.txt")) << args;
    }
}

TEST(Scripted, RefusedSettingsAsOptions) {
    struct Case {
        const char* args;
        const char* message;  // the message, or its start when there is no typed twin
        const char* typed = nullptr;  // the same settings typed, and the message they give, by the prompts' names
        const char* typed_message = nullptr;
    };
    // The argument string is split with quoting, so '' arrives as an empty value and '3 ' keeps
    // its trailing space, as the expected messages show.
    const Case cases[] = {
        {"--population 1 --mutants 0 --immigrants 0 --generations 1",
         "fuzzytune: --population must be at least 2, got 1\n", "1\n0\n0\n1\n.\n",
         "fuzzytune: pop_size must be at least 2, got 1\n"},
        {"--mutants -2", "fuzzytune: --mutants must be at least 0, got -2\n", "10\n-2\n0\n1\n.\n",
         "fuzzytune: mutation must be at least 0, got -2\n"},
        {"--population 10 --immigrants 6 --mutants 6",
         "fuzzytune: --mutants + --immigrants must be at most --population (10), got 6 + 6 = 12\n",
         "10\n6\n6\n1\n.\n", "fuzzytune: mutation + new_pop must be at most pop_size (10), got 6 + 6 = 12\n"},
        {"--population 10 --mutants 6", "fuzzytune: --mutants + new_pop must be at most --population (10), got 6 + 10 = 16\n"},
        {"--population x", "fuzzytune: option --population needs a whole number, got 'x'"},
        {"--generations 1.5", "fuzzytune: option --generations needs a whole number, got '1.5'"},
        {"--immigrants ''", "fuzzytune: option --immigrants needs a whole number, got ''"},
        {"--mutants '3 '", "fuzzytune: option --mutants needs a whole number, got '3 '"},
        {"--folder ''", "fuzzytune: option --folder needs a non-empty path"},
        {"--stall 0", "fuzzytune: option --stall needs a whole number from 1"},
        {"--target abc", "fuzzytune: option --target needs a decimal number"},
        {"--target nan", "fuzzytune: option --target needs a decimal number"},
        {"--time-limit -1", "fuzzytune: option --time-limit needs a number of seconds"},
        {"--quiet=1", "fuzzytune: option --quiet takes no value"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        // Standard input holds a full set of acceptable answers, and a prompt left open by the
        // options takes the next line, not its own. With --population 10 --mutants 6 the first
        // prompt asked is the one for immigrants, which reads 10: hence 6 + 10 = 16 in the
        // message, and new_pop as the name of the typed value.
        const Result r = run_binary(dir, "10\n1\n1\n1\n.\n", std::string("--seed 1 --trace x1.txt ") + c.args);
        EXPECT_EQ(r.status, 2) << c.args;
        // rfind from position 0 matches only at the start of the text, so this is a prefix test;
        // the line count below then rules out a second message.
        EXPECT_EQ(r.err.rfind(c.message, 0), 0u) << c.args << ": " << r.err;
        EXPECT_EQ(lines_of(r.err).size(), 1u) << c.args << ": " << r.err;
        EXPECT_FALSE(testing::exists(dir / kLogName)) << c.args;
        if (c.typed != nullptr) {
            const Result typed = run_binary(dir, c.typed, "--seed 1 --trace x1.txt");
            EXPECT_EQ(typed.status, 2) << c.typed;
            EXPECT_EQ(typed.err, c.typed_message) << c.typed;
        }
    }
    // One message for every refused thread count.
    for (const char* threads : {"0", "1025", "x", "-1", "99999999999999999999999"}) {
        TempDir dir;
        // 0 and 1025 lie just outside the range, and the long row of nines fits no 64-bit integer:
        // a number too large to convert must be refused like any other text, not cut to the range.
        const Result r = run_binary(dir, "", std::string("--threads ") + threads);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err, std::string("fuzzytune: option --threads needs a whole number from 1 to 1024, got '") +
                             threads + "'\n");
    }
}

TEST(Scripted, StoppingRulesEndTheRunAsAFinishedOne) {
    TempDir whole;
    const Result reference = full_run(whole);
    ASSERT_EQ(reference.status, 0);
    const auto log = lines_of(read_file(whole / kLogName));
    const auto blocks = blocks_of(reference.out);
    // One log line a generation, so index g in the log, in best and in blocks is the same
    // generation.
    ASSERT_EQ(log.size(), 40u);
    std::vector<double> best;
    for (const auto& line : log) {
        best.push_back(std::strtod(line.c_str(), nullptr));
    }

    // Where each rule must stop, worked out from the full run's log.
    const auto stall_end = [&](std::size_t n) {
        // Counting from 0, generation g is compared with the one n before it, so the earliest stop
        // is after n + 1 generations: for n = 3, best[3] is held against best[0], and without a
        // gain the run ends after 4. An equal cost counts as no gain.
        for (std::size_t g = n; g < best.size(); ++g) {
            if (!(best[g] < best[g - n])) {
                return g + 1;
            }
        }
        return best.size();
    };
    std::size_t drop = 1;  // a generation that improved on the one before by more than rounding
    while (drop < best.size() && !(best[drop] < best[drop - 1] - 1e-5)) {
        ++drop;
    }
    // With drop at most 38, the target stops the run after 39 generations at the latest, so a
    // notice is due in that case.
    ASSERT_LT(drop, best.size() - 1);
    char target[40];
    // The log rounds to six decimals, so the true cost may lie up to 5e-7 above the logged one. A
    // logged 0.412345 gives the target 0.4123455, which that generation meets; the one before is
    // worse by more than 1e-5 and does not.
    std::snprintf(target, sizeof target, "%.7f", best[drop] + 5e-7);  // above the unrounded cost

    struct Case {
        std::string rule;
        // How many generations must be finished at the stop; 40 means that the rule does not end
        // the run early. A time limit of 0 still gives 1, as a generation that has begun is
        // completed.
        std::size_t generations;
    };
    const Case cases[] = {
        {"--stall 1", stall_end(1)},
        {"--stall 3", stall_end(3)},
        {std::string("--target ") + target, drop + 1},
        {"--time-limit 0", 1},
        {"--target -1", 40},   // never met: the whole run, and no notice
        {"--stall 1000", 40},
    };
    for (const Case& c : cases) {
        TempDir dir;
        const Result r = full_run(dir, c.rule);
        const std::string notice = c.generations < 40 ? "fuzzytune: stopped by " + c.rule + " after " +
                                                            std::to_string(c.generations) +
                                                            (c.generations == 1 ? " generation\n" : " generations\n")
                                                      : "";
        EXPECT_EQ(r.status, 0) << c.rule;
        EXPECT_EQ(fuzzytune::testing::without_verdict(r.err), notice) << c.rule;
        const auto stopped_log = lines_of(read_file(dir / kLogName));
        // The stopped run must be an exact beginning of the full one, so checking a rule may not
        // change the draws or the costs.
        EXPECT_EQ(stopped_log, std::vector<std::string>(log.begin(), log.begin() + c.generations)) << c.rule;
        EXPECT_EQ(blocks_of(r.out), std::vector<std::string>(blocks.begin(), blocks.begin() + c.generations))
            << c.rule;
        // The trace has 200 lines however few generations were run.
        EXPECT_EQ(lines_of(read_file(dir / "x1.txt")).size(), 200u) << c.rule;
    }
}

TEST(Scripted, QuietPrintsTheFinalBlockOnce) {
    TempDir whole;
    const auto blocks = blocks_of(full_run(whole).out);
    ASSERT_EQ(blocks.size(), 40u);
    TempDir dir;
    const Result quiet = full_run(dir, "--quiet");
    EXPECT_EQ(quiet.status, 0);
    EXPECT_EQ(fuzzytune::testing::without_verdict(quiet.err), "");
    EXPECT_EQ(blocks_of(quiet.out), std::vector<std::string>{blocks.back()});
    // Quiet concerns the console only: the log still holds all the generations.
    EXPECT_EQ(read_file(dir / kLogName), read_file(whole / kLogName));

    // Stopped by a rule, the last finished generation's block.
    const Result stopped = full_run(dir, "--quiet --time-limit 0");
    EXPECT_EQ(blocks_of(stopped.out), std::vector<std::string>{blocks.front()});

    // Without generations there is no block to print.
    const Result none = run_binary(dir, "", "--seed 2 --trace x1.txt --quiet --population 10 --mutants 1 "
                                            "--immigrants 1 --generations 0 --folder .");
    // Zero generations is an accepted setting and ends with status 0. Since all five settings are
    // given as options, no prompt is printed either and the output is empty.
    EXPECT_EQ(none.status, 0);
    EXPECT_EQ(none.out, "");
}

TEST(Scripted, TheReportedClockSeedRepeatsTheRun) {
    TempDir first;
    const Result clocked = run_binary(first, "30\n3\n3\n12\n.\n", "--trace x1.txt");
    ASSERT_EQ(clocked.status, 0);
    const auto err = lines_of(fuzzytune::testing::without_verdict(clocked.err));
    // Without --seed the program reports the seed it took from the clock; apart from the verdict
    // this is the only line on stderr.
    ASSERT_EQ(err.size(), 1u) << clocked.err;
    const std::string prefix = "fuzzytune: seed ";
    ASSERT_EQ(err[0].rfind(prefix, 0), 0u) << err[0];
    const std::string seed = err[0].substr(prefix.size());
    // The rest of the line must be digits alone, as it is handed back below as the value of
    // --seed.
    ASSERT_EQ(seed.find_first_not_of("0123456789"), std::string::npos) << seed;

    TempDir second;
    const Result seeded = run_binary(second, "30\n3\n3\n12\n.\n", "--trace x1.txt --seed " + seed);
    EXPECT_EQ(seeded.err, clocked.err.substr(clocked.err.find('\n') + 1)) << "the same verdict, without the seed";
    EXPECT_EQ(seeded.out, clocked.out);
    EXPECT_EQ(read_file(second / kLogName), read_file(first / kLogName));
    EXPECT_EQ(read_file(second / "x1.txt"), read_file(first / "x1.txt"));
}

TEST(Scripted, ForcedProgressLineIsClearedAtTheEnd) {
    TempDir dir;
    const Result r = full_run(dir, "--progress --quiet");
    EXPECT_EQ(r.status, 0);
    // The carriage return at the start lets each drawing overwrite the one before on the same
    // terminal line.
    ASSERT_EQ(r.err.rfind("\rgeneration ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find("generation 40/40  best " + lines_of(read_file(dir / kLogName)).back()),
              std::string::npos)
        << "the last generation is always drawn";
    // The line is cleared before the verdict on the best controller, the one line after it.
    const std::string drawn = fuzzytune::testing::without_verdict(r.err);
    // The last four characters are a carriage return and the three-character terminal sequence
    // that erases to the end of the line.
    EXPECT_EQ(drawn.substr(drawn.size() - 4), "\r\x1b[K");
    EXPECT_EQ(drawn.find('\n'), std::string::npos);
    // without_verdict leaves the text in front of the verdict, so its length is where the verdict
    // starts in the full stderr.
    EXPECT_EQ(lines_of(r.err.substr(drawn.size())).size(), 1u) << r.err;
    // Off by force, and by default in a pipe.
    EXPECT_EQ(fuzzytune::testing::without_verdict(full_run(dir, "--quiet --progress --no-progress").err), "");
    EXPECT_EQ(fuzzytune::testing::without_verdict(full_run(dir, "--quiet").err), "");
}

}  // namespace
}  // namespace fuzzytune
