/*
 * Runs the built program under conditions that make it stop early or refuse to start: unusable
 * output folders, full devices, oversized settings, malformed input lines and stop signals. Each
 * test works in its own TempDir, feeds the settings on standard input in the order population,
 * mutation, immigrants, generations, folder, and then checks the exit status, the message on
 * stderr and the files left behind. Status 2 goes with refused input, 1 with a failed write or too
 * much memory, and 128 plus the signal number with a stop.
 */
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <chrono>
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


// Quoted because the result is pasted into a shell command line; the trace goes under the test
// folder, where a test can check whether it was written.
std::string trace_at(const TempDir& dir) { return "--seed 4 --trace " + quote(dir / "x1.txt"); }

TEST(Faults, FoldersThatCannotHoldTheLog) {
    struct Case {
        const char* folder;  // under the test folder
        const char* reason;
    };
    for (const Case& c : {Case{"missing", "No such file or directory"}, Case{"plain-file", "not a folder"}}) {
        TempDir dir;
        // Written in both rounds, though only the second names it as the folder; the first must
        // find nothing at "missing".
        write_file(dir / "plain-file", "x");
        const auto r = run_binary(dir, std::string("10\n1\n1\n3\n") + dir.path() + "/" + c.folder + "\n",
                                  trace_at(dir));
        EXPECT_EQ(r.status, 2) << c.folder;
        EXPECT_EQ(r.err, "fuzzytune: output folder '" + dir.path() + "/" + c.folder + "': " + c.reason + "\n");
        EXPECT_FALSE(exists(dir / "x1.txt"));
    }
    TempDir dir;
    // Far beyond the 255 bytes Linux file systems commonly allow in one name, so the system itself
    // refuses the path.
    const std::string long_folder(10000, 'f');
    const auto r = run_binary(dir, "10\n1\n1\n3\n" + long_folder + "\n", trace_at(dir));
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("File name too long"), std::string::npos) << r.err.substr(0, 100);
}

TEST(Faults, LogOnAFullDeviceFailsAtTheFirstGeneration) {
    TempDir dir;
    // Opening /dev/full succeeds and writing to it fails with ENOSPC, so the error can only come
    // from a write, not from the check of the folder.
    ASSERT_EQ(::symlink("/dev/full", (dir / kLogName).c_str()), 0);
    const auto r = run_binary(dir, "10\n1\n1\n5\n.\n", trace_at(dir));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "fuzzytune: cannot write log file './" + kLogName +
                         "' at generation 0: No space left on device\n");
}

TEST(Faults, ReportOnAFullDeviceIsAnError) {
    TempDir dir;
    // Built by hand so that standard output can go to /dev/full. The doubled backslashes leave \n
    // for printf to expand, and the pipeline's status is that of its last command, the program.
    const std::string command = "cd " + quote(dir.path()) + " && printf '10\\n1\\n1\\n5\\n.\\n' | " +
                                quote(FUZZYTUNE_BINARY) + " " + trace_at(dir) +
                                " > /dev/full 2> .stderr";
    const int raw = std::system(command.c_str());
    EXPECT_EQ(WEXITSTATUS(raw), 1);
    EXPECT_EQ(read_file(dir / ".stderr").rfind("fuzzytune: cannot write", 0), 0u) << read_file(dir / ".stderr");
}

TEST(Faults, HugeSettingsAreRefusedAtOnce) {
    TempDir dir;
    const auto start = std::chrono::steady_clock::now();
    // The largest 32-bit int still reads as a number, so the refusal comes from the memory
    // estimate, with status 1 rather than 2.
    const auto r = run_binary(dir, "2147483647\n1\n1\n1\n.\n", trace_at(dir));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err.rfind("fuzzytune: pop_size 2147483647 needs about", 0), 0u) << r.err;
    EXPECT_FALSE(exists(dir / kLogName));

    const auto overflow = run_binary(dir, "99999999999999999999\n2147483647\n2147483647\n1\n.\n", trace_at(dir));
    EXPECT_EQ(overflow.status, 2);
    // 4294967294 is twice 2147483647; a 32-bit int would wrap it to -2, so this holds only if the
    // sum is made in a wider type.
    EXPECT_NE(overflow.err.find("= 4294967294"), std::string::npos) << overflow.err;
}

// The refusal message names pop_size, which shows what the reader made of the first line.
TEST(Faults, LongLinesNulBytesAndCarriageReturns) {
    struct Case {
        std::string first_lines;
        const char* pop_size_read;
    };
    // The longest line accepted has 98 characters: 96 blanks and "40" pass, while 97 blanks and
    // "40" make 99, so the next line's 30 is taken. The NUL case splits its literal so that \0
    // does not absorb the following 0 as an octal digit, and gives the length because the NUL
    // would otherwise end the string.
    const Case cases[] = {
        {std::string(96, ' ') + "40\n", "(40)"},               // 98 characters: one line
        {std::string(96, ' ') + "40\r\n", "(40)"},             // 98 and a CR LF line break
        {std::string(97, ' ') + "40\n30\n", "(30)"},           // 99: refused whole
        {std::string(98, ' ') + "25\n30\n", "(30)"},           // 100: no piece of it read
        {"-" + std::string(98, '0') + "5\n30\n", "(30)"},      // not +5
        {std::string(100, '7') + "\n30\n", "(30)"},            // not its last digit
        {std::string("4\0" "0\n", 4) + "25\n", "(25)"},         // a NUL ends the number's text
        {"20\r \n21\n", "(21)"},                                // a CR not right before LF
    };
    for (const Case& c : cases) {
        TempDir dir;
        // The appended 1000 is too large beside these populations, so the settings are refused and
        // the message shows the numbers read.
        const auto r = run_binary(dir, c.first_lines + "1000\n0\n1\n.\n", trace_at(dir));
        EXPECT_EQ(r.status, 2) << c.first_lines;
        EXPECT_NE(r.err.find(c.pop_size_read), std::string::npos) << r.err;
    }
    // Every line ending in CR LF, as a file written on Windows: the same run as with LF.
    TempDir crlf;
    TempDir lf;
    const auto r = run_binary(crlf, "10\r\n2\r\n2\r\n3\r\n.\r\n", "--seed 4 --trace x1.txt");
    const auto plain = run_binary(lf, "10\n2\n2\n3\n.\n", "--seed 4 --trace x1.txt");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, plain.out);
    // Finding the log directly in the test folder also shows that the folder line lost its CR;
    // otherwise the folder would be ".\r".
    EXPECT_EQ(read_file(crlf / kLogName), read_file(lf / kLogName));

    // Input that ends early shows what was refused, a stray blank included.
    TempDir dir;
    // The program is waiting for mutation, so 10 was taken as the population; the two refusals are
    // the blank after it and the 150 digits, of which 40 are quoted.
    const auto ended = run_binary(dir, "10 \n" + std::string(150, '3') + "\n", trace_at(dir));
    EXPECT_EQ(ended.status, 2);
    EXPECT_EQ(ended.err, "fuzzytune: input ended before mutation was given (2 lines refused, the last: \"" +
                             std::string(40, '3') + "\"...)\n");
}

// Runs the program in `dir`, sends `signal` once its log holds `lines` lines, and returns
// the exit status.
int run_and_signal(const TempDir& dir, int signal, std::size_t lines) {
    // A million generations keep the run from finishing before the signal arrives.
    const pid_t pid = start_binary(dir, "400\n40\n40\n1000000\n.\n", {"--seed", "6", "--trace", "x1.txt"});
    wait_for_log(dir / kLogName, lines);
    return signal_and_wait(pid, signal);
}

// The statuses are 128 + 2 for SIGINT and 128 + 15 for SIGTERM. The log gains one line per
// generation, so its length is the count the message must state.
TEST(Faults, InterruptedRunKeepsWholeFiles) {
    for (const auto& [signal, status, name] :
         {std::tuple{SIGINT, 130, "SIGINT"}, std::tuple{SIGTERM, 143, "SIGTERM"}}) {
        TempDir dir;
        EXPECT_EQ(run_and_signal(dir, signal, 3), status) << name;
        const auto log = lines_of(read_file(dir / kLogName));
        ASSERT_GE(log.size(), 3u);
        EXPECT_EQ(fuzzytune::testing::without_verdict(read_file(dir / ".stderr")), std::string("fuzzytune: stopped by ") + name +
                                                  " after " +
                                                  std::to_string(log.size()) + " generations\n");
        EXPECT_EQ(lines_of(read_file(dir / "x1.txt")).size(), 200u);

        // The log is exactly what an uninterrupted run of that many generations writes.
        TempDir full;
        // Where the signal lands depends on timing, so the comparison run takes its length from
        // the log: 7 lines kept means 7 generations here. Seed and other settings must match those
        // in run_and_signal, or the files would differ.
        const auto r = run_binary(full, "400\n40\n40\n" + std::to_string(log.size()) + "\n.\n",
                                  "--seed 6 --trace x1.txt");
        ASSERT_EQ(r.status, 0);
        EXPECT_EQ(read_file(full / kLogName), read_file(dir / kLogName)) << name;
        EXPECT_EQ(read_file(full / ".stdout"), read_file(dir / ".stdout")) << name;
        EXPECT_EQ(read_file(full / "x1.txt"), read_file(dir / "x1.txt")) << name;
    }
}

}  // namespace
}  // namespace fuzzytune
