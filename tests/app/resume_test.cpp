#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <vector>

#include "RunBinary.hpp"
#include "io/checkpoint/CheckpointReader.hpp"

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

// Long enough per generation that a signal sent at a given log length lands mid-run.
const std::string kAnswers = "1500\n150\n150\n30\nout\n";

struct Outputs {
    std::string log, trace, plot, checkpoint, out;
};

Outputs outputs_of(const TempDir& dir, const std::string& out) {
    return {read_file(dir / ("out/" + kLogName)), read_file(dir / "x1.txt"), read_file(dir / "p.svg"),
            read_file(dir / "run.ckpt"), out};
}

// The uninterrupted run every test compares against.
const Outputs& uninterrupted() {
    static const Outputs outputs = [] {
        TempDir dir;
        ::mkdir((dir / "out").c_str(), 0755);
        const auto r = run_binary(dir, kAnswers,
                                  "--seed 9 --threads 4 --trace x1.txt --plot p.svg --checkpoint run.ckpt");
        EXPECT_EQ(r.status, 0) << r.err;
        return outputs_of(dir, r.out);
    }();
    return outputs;
}

// The uninterrupted stdout from the block of generation `g` on.
std::string stdout_from(int g) {
    const std::string& out = uninterrupted().out;
    const std::size_t mark = out.find("   Iteration = " + std::to_string(g) + "   ");
    EXPECT_NE(mark, std::string::npos) << g;
    return out.substr(out.rfind("\n\n Error = ", mark));
}

int generations_in(const std::string& checkpoint) {
    return CheckpointReader(checkpoint).state().generations_done();
}

// Starts the program in `dir` with `input` and `args`, sends `signal` once the log holds
// `lines` lines (and `file` exists, when given) and returns the exit status (128 + signal when
// it was killed).
int run_and_signal(const TempDir& dir, const std::string& input, std::vector<std::string> args, int signal,
                   std::size_t lines, const std::string& file = "") {
    const pid_t pid = start_binary(dir, input, std::move(args));
    wait_for_log(dir / ("out/" + kLogName), lines, file.empty() ? "" : dir / file, std::chrono::seconds(120));
    return signal_and_wait(pid, signal);
}

void expect_same_files(const Outputs& got, const std::string& what) {
    EXPECT_EQ(got.log, uninterrupted().log) << what;
    EXPECT_EQ(got.trace, uninterrupted().trace) << what;
    EXPECT_EQ(got.plot, uninterrupted().plot) << what;
    EXPECT_EQ(got.checkpoint, uninterrupted().checkpoint) << what;
}

TEST(Resume, AfterSigkillEqualsTheUninterruptedRun) {
    for (const std::size_t lines : {1u, 4u, 9u}) {
        TempDir dir;
        ::mkdir((dir / "out").c_str(), 0755);
        ASSERT_EQ(run_and_signal(dir, kAnswers,
                                 {"--seed", "9", "--threads", "2", "--trace", "x1.txt", "--plot", "p.svg",
                                  "--checkpoint", "run.ckpt", "--checkpoint-every", "0"},
                                 SIGKILL, lines, "run.ckpt"),
                  128 + SIGKILL)
            << lines;
        const int saved = generations_in(dir / "run.ckpt");
        ASSERT_GE(saved, 1) << lines;
        ASSERT_LT(saved, 30) << lines;
        // Lines past the checkpoint, the last one torn, as a kill during a write leaves them.
        std::ofstream(dir / ("out/" + kLogName), std::ios::app) << "123.000000\n45.6";

        const auto r = run_binary(dir, "", "--resume run.ckpt --threads 5 --trace x1.txt --plot p.svg");
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(fuzzytune::testing::without_verdict(r.err), "");
        expect_same_files(outputs_of(dir, r.out), "killed after " + std::to_string(lines) + " lines");
        EXPECT_EQ(r.out, stdout_from(saved)) << lines;
        EXPECT_EQ(generations_in(dir / "run.ckpt"), 30);
    }
}

// Stops by SIGTERM and SIGINT, each resumed with another thread count, a new total of
// generations in the middle, and a last resume of a finished run that has nothing left to do.
TEST(Resume, SeveralStopsInARowEqualTheUninterruptedRun) {
    TempDir dir;
    ::mkdir((dir / "out").c_str(), 0755);
    ASSERT_EQ(run_and_signal(dir, "1500\n150\n150\n12\nout\n",
                             {"--seed", "9", "--threads", "1", "--trace", "x1.txt", "--plot", "p.svg",
                              "--checkpoint", "run.ckpt"},
                             SIGTERM, 3),
              128 + SIGTERM);
    std::string out = read_file(dir / ".stdout");
    int saved = generations_in(dir / "run.ckpt");
    EXPECT_EQ(fuzzytune::testing::without_verdict(read_file(dir / ".stderr")),
              "fuzzytune: stopped by SIGTERM after " + std::to_string(saved) + (saved == 1 ? " generation\n" : " generations\n"));

    // The resumed run checkpoints to the file it came from and ends at the original total.
    auto r = run_binary(dir, "", "--resume run.ckpt --threads 3 --trace x1.txt --plot p.svg");
    ASSERT_EQ(r.status, 0) << r.err;
    out += r.out;
    EXPECT_EQ(generations_in(dir / "run.ckpt"), 12);
    EXPECT_EQ(lines_of(read_file(dir / ("out/" + kLogName))).size(), 12u);

    // A new total, stopped once more by SIGINT and resumed to the end.
    const int stopped = run_and_signal(dir, "",
                                       {"--resume", "run.ckpt", "--generations", "30", "--threads", "2",
                                        "--trace", "x1.txt", "--plot", "p.svg"},
                                       SIGINT, 20);
    ASSERT_EQ(stopped, 128 + SIGINT);
    out += read_file(dir / ".stdout");
    saved = generations_in(dir / "run.ckpt");
    EXPECT_EQ(fuzzytune::testing::without_verdict(read_file(dir / ".stderr")),
              "fuzzytune: stopped by SIGINT after " + std::to_string(saved) + (saved == 1 ? " generation\n" : " generations\n"));
    r = run_binary(dir, "", "--resume run.ckpt --threads 4 --trace x1.txt --plot p.svg");
    ASSERT_EQ(r.status, 0) << r.err;
    out += r.out;
    expect_same_files(outputs_of(dir, out), "after three stops");
    EXPECT_EQ(out, uninterrupted().out);

    // Nothing is left: the files stay as they are, even the trace written under another name.
    r = run_binary(dir, "", "--resume run.ckpt --trace x2.txt --plot p.svg");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    expect_same_files(outputs_of(dir, out), "resumed once more");
    EXPECT_EQ(read_file(dir / "x2.txt"), uninterrupted().trace);
}

// The run stops at the first checkpoint that cannot be written, with its log whole.
TEST(Resume, ACheckpointThatCannotBeWrittenEndsTheRun) {
    TempDir dir;
    ::mkdir((dir / "out").c_str(), 0755);
    const auto r = run_binary(dir, "40\n4\n4\n5\nout\n", "--seed 9 --trace x1.txt --checkpoint none/run.ckpt");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err,
              "fuzzytune: checkpoint file after generation 0: cannot create 'none/run.ckpt': No such file or "
              "directory\n");
    EXPECT_EQ(lines_of(read_file(dir / ("out/" + kLogName))).size(), 1u);
}

// A run of no generations still holds its first parents; given a total, it becomes the run.
TEST(Resume, ACheckpointOfNoGenerationsGrowsIntoTheWholeRun) {
    TempDir dir;
    ::mkdir((dir / "out").c_str(), 0755);
    const auto first =
        run_binary(dir, "1500\n150\n150\n0\nout\n", "--seed 9 --trace x1.txt --checkpoint run.ckpt");
    ASSERT_EQ(first.status, 0) << first.err;
    ASSERT_EQ(generations_in(dir / "run.ckpt"), 0);
    const auto r =
        run_binary(dir, "", "--resume run.ckpt --generations 30 --threads 3 --trace x1.txt --plot p.svg");
    ASSERT_EQ(r.status, 0) << r.err;
    expect_same_files(outputs_of(dir, r.out), "from no generations");
    EXPECT_EQ(r.out, stdout_from(0));
}

TEST(Resume, BadCheckpointOrLogIsRefusedAndNothingIsWritten) {
    TempDir source;
    ::mkdir((source / "out").c_str(), 0755);
    const auto first =
        run_binary(source, "1500\n150\n150\n6\nout\n", "--seed 9 --trace x1.txt --checkpoint run.ckpt");
    ASSERT_EQ(first.status, 0) << first.err;
    const std::string checkpoint = read_file(source / "run.ckpt");
    // A killed run may have logged generations past its checkpoint.
    const std::string log = read_file(source / ("out/" + kLogName)) + "1.000000\n2.0";
    const std::string six_lines = read_file(source / ("out/" + kLogName));

    std::string flipped = checkpoint;
    flipped[checkpoint.size() / 2] = static_cast<char>(flipped[checkpoint.size() / 2] ^ 0x10);
    struct Case {
        const char* name;
        std::string checkpoint;  // empty: no checkpoint file
        std::string log;         // "-": no log file
        const char* message;
    };
    const Case cases[] = {
        {"flipped byte", flipped, log, "fuzzytune: checkpoint 'run.ckpt' is damaged: its checksum is 0x"},
        {"truncated", checkpoint.substr(0, checkpoint.size() - 100), log,
         "fuzzytune: checkpoint 'run.ckpt' is truncated or damaged: "},
        {"missing", "", log, "fuzzytune: checkpoint 'run.ckpt' cannot be opened: No such file or directory"},
        {"log missing", checkpoint, "-",
         "fuzzytune: cannot open log file 'out/Veltrano_Genetic_Algorithm.txt' to continue it: No such file"},
        {"log short", checkpoint, six_lines.substr(0, six_lines.size() - 1),
         "fuzzytune: log file 'out/Veltrano_Genetic_Algorithm.txt' holds 5 whole lines, fewer than the "
         "checkpoint's 6 generations"},
        {"log of another run", checkpoint, "0.5" + six_lines,
         "fuzzytune: log file 'out/Veltrano_Genetic_Algorithm.txt' line 1 reads '0.5"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        ::mkdir((dir / "out").c_str(), 0755);
        if (!c.checkpoint.empty()) {
            write_file(dir / "run.ckpt", c.checkpoint);
        }
        if (c.log != "-") {
            write_file(dir / ("out/" + kLogName), c.log);
        }
        const auto r = run_binary(dir, "", "--resume run.ckpt --generations 9 --trace x1.txt --plot p.svg");
        EXPECT_EQ(r.status, 2) << c.name;
        EXPECT_EQ(r.err.rfind(c.message, 0), 0u) << c.name << ": " << r.err;
        EXPECT_EQ(r.out, "") << c.name;
        if (c.log != "-") {
            EXPECT_EQ(read_file(dir / ("out/" + kLogName)), c.log) << c.name;
        }
        EXPECT_EQ(read_file(dir / "run.ckpt"), c.checkpoint) << c.name;
        EXPECT_FALSE(exists(dir / "x1.txt")) << c.name;
        EXPECT_FALSE(exists(dir / "p.svg")) << c.name;
    }

    // A new total below the generations already done cannot be honoured.
    TempDir dir;
    ::mkdir((dir / "out").c_str(), 0755);
    write_file(dir / "run.ckpt", checkpoint);
    write_file(dir / ("out/" + kLogName), log);
    const auto r = run_binary(dir, "", "--resume run.ckpt --generations 5");
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err,
              "fuzzytune: checkpoint 'run.ckpt' holds 6 finished generations, more than --generations 5\n");
    EXPECT_EQ(read_file(dir / ("out/" + kLogName)), log);
}

}  // namespace
}  // namespace fuzzytune
