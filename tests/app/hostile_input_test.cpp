// Hostile surroundings of the program: a crafted checkpoint aimed at another file, files that
// are not regular, scheduler signals, and bytes in input that would break a message.
#include <gtest/gtest.h>

#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "CraftedCheckpoint.hpp"
#include "RunBinary.hpp"
#include "TestRows.hpp"
#include "io/checkpoint/CheckpointReader.hpp"
#include "io/export/ExportFormat.hpp"

namespace fuzzytune {
namespace {

using testing::Crafted;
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

TEST(CraftedCheckpoint, ResumeWithANulInTheFolderTouchesNoOtherFile) {
    // The folder "victim\0/x" would open as "victim": with no generation to check the log
    // against, that file would be cut to nothing.
    TempDir dir;
    Crafted c;
    c.costs.clear();
    c.folder = std::string("victim\0/x", 9);
    write_file(dir / "c.ckpt", c.bytes());
    write_file(dir / "victim", "precious\n");
    const auto r = run_binary(dir, "", "--resume c.ckpt --trace t.txt");
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "fuzzytune: checkpoint 'c.ckpt' is damaged: its folder holds a NUL byte\n");
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(read_file(dir / "victim"), "precious\n");
    EXPECT_EQ(read_file(dir / "c.ckpt"), c.bytes());
    EXPECT_FALSE(exists(dir / "t.txt"));
}

TEST(CraftedCheckpoint, AHugeTextFieldIsRefusedByItsLengthAndNoMessageQuotesItWhole) {
    // A method text of a MiB with a checksum to match was read whole, then quoted whole in
    // the refusal of the method.
    TempDir dir;
    testing::CraftedSearch c;
    c.method = "de:" + std::string(1 << 20, 'x');
    write_file(dir / "c.ckpt", c.bytes());
    const auto r = run_binary(dir, "", "--resume c.ckpt --trace t.txt");
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "fuzzytune: checkpoint 'c.ckpt' is damaged: its method text is 1048579 bytes long, more than "
                     "--method takes (131072)\n");
    // Input the message must name, far longer than any path: one line, cut short.
    const std::string path(100000, 'a');
    const auto long_path = run_binary(dir, "", "--resume " + path);
    EXPECT_EQ(long_path.status, 2);
    EXPECT_EQ(lines_of(long_path.err).size(), 1u);
    EXPECT_LT(long_path.err.size(), 17000u);
    EXPECT_EQ(long_path.err.rfind("fuzzytune: checkpoint 'aaaa", 0), 0u);
    EXPECT_NE(long_path.err.find("more bytes)\n"), std::string::npos);
}

TEST(PathsAsBytes, ASetPathThatIsNotUtf8IsRecordedWithAReplacement) {
    // JSON holds text: a path of other bytes once ended the run in an uncaught exception when
    // the --best file, the checkpoint or the summary recorded it.
    TempDir dir;
    const std::string set = "set\xff\xfe.json";
    write_file(dir / set, "{\"scenarios\": [{\"duration\": 1}, {\"start_force\": 50, \"duration\": 1}]}");
    const std::string args = "--method de --population 10 --seed 1 --folder . --trace t.txt --quiet --scenarios " +
                             quote(set) + " --best b.json --checkpoint c.ckpt --summary s.jsonl";
    const auto r = run_binary(dir, "", args + " --generations 2");
    ASSERT_EQ(r.status, 0) << r.err;
    // The --best file is one document, the summary one per line.
    for (const std::string& text : {read_file(dir / "b.json"), lines_of(read_file(dir / "s.jsonl")).at(0)}) {
        EXPECT_NE(text.find("set\xef\xbf\xbd\xef\xbf\xbd.json"), std::string::npos) << text;
        EXPECT_TRUE(nlohmann::json::accept(text)) << text;
    }
    const auto resumed = run_binary(dir, "", "--resume c.ckpt --generations 3 --trace t.txt --quiet");
    EXPECT_EQ(resumed.status, 0) << resumed.err;
    EXPECT_EQ(lines_of(read_file(dir / kLogName)).size(), 3u);
}

// Whether `path` is well-formed XML, by the XML tools' own reader; nullopt without them.
std::optional<bool> well_formed(const std::string& path) {
    if (std::system("command -v xmllint > /dev/null 2>&1") != 0) {
        return std::nullopt;
    }
    return std::system(("xmllint --noout " + quote(path) + " 2> /dev/null").c_str()) == 0;
}

TEST(TextFromInput, ReachesTheConsoleEscapedAndThePicturesAsXml) {
    // Scenario names and a summary's setting with a NUL, an escape sequence, a line break and
    // bytes that are not UTF-8: the console shows them escaped and whole, on their own line;
    // the pictures stay well-formed XML.
    TempDir dir;
    write_file(dir / "row.txt", "-1 -0.5 -0.1 0 0.1 0.5 1 -1 -0.5 -0.1 0 0.1 0.5 1 -10 -5 -1 0 1 5 10\n");
    write_file(dir / "set.json", R"({"scenarios": [{"name": "nul\u0000after", "duration": 1},
                                                   {"name": "\u001b[2Jclear", "duration": 1},
                                                   {"name": "two\nlines <&>", "duration": 1}]})");
    const auto r = run_binary(dir, "", "--evaluate row.txt --scenarios set.json --plot p.svg");
    ASSERT_EQ(r.status, 0) << r.err;
    for (const char* shown : {"nul\\0after", "\\x1b[2Jclear", "two\\nlines <&>"}) {
        EXPECT_NE(r.out.find(shown), std::string::npos) << shown << " in " << r.out;
    }
    EXPECT_EQ(r.out.find('\x1b'), std::string::npos);
    EXPECT_EQ(r.out.find('\0'), std::string::npos);
    // The row goes on after the name: its verdict is on the same line.
    const std::size_t name = r.out.find("two\\nlines <&>");
    const std::string rest = r.out.substr(name, r.out.find('\n', name) - name);
    EXPECT_TRUE(rest.find("fell") != std::string::npos || rest.find("settled") != std::string::npos) << rest;
    if (const auto xml = well_formed(dir / "p.svg")) {
        EXPECT_TRUE(*xml) << read_file(dir / "p.svg");
    }

    const std::string line = "{\"setting\":\"--population 4 \\u001b[31mred\\u0000 <&>\",\"method\":\"ga\","
                             "\"population\":4,\"mutants\":1,\"immigrants\":1,\"generations\":2,\"seed\":1,"
                             "\"generations_run\":2,\"stopped_by\":\"finished\",\"final_cost\":3.5,\"evaluations\":6,"
                             "\"wall_seconds\":0.001,\"threads\":1,\"version\":\"1.0.0\"}\n";
    write_file(dir / "s.jsonl", line);
    const auto compared = run_binary(dir, "", "--compare s.jsonl --plot box.svg");
    EXPECT_EQ(compared.status, 0) << compared.err;
    EXPECT_NE(compared.out.find("--population 4 \\x1b[31mred\\0"), std::string::npos) << compared.out;
    EXPECT_EQ(compared.out.find('\x1b'), std::string::npos);
    if (const auto xml = well_formed(dir / "box.svg")) {
        EXPECT_TRUE(*xml) << read_file(dir / "box.svg");
    }

    // A tuning run over a set whose path is not UTF-8 names it in its picture.
    const std::string set = "set\xff.json";
    write_file(dir / set, "{\"scenarios\": [{\"duration\": 1}]}");
    const auto tuned = run_binary(dir, "", "--method de --population 10 --generations 2 --seed 1 --folder . --trace "
                                           "t.txt --quiet --plot run.svg --scenarios " + quote(set));
    ASSERT_EQ(tuned.status, 0) << tuned.err;
    if (const auto xml = well_formed(dir / "run.svg")) {
        EXPECT_TRUE(*xml);
    }
}

TEST(ExtremeCosts, CompareStatesFiniteQuartilesAndRefusesAScaleItCannotDraw) {
    // Finite costs at both ends of the doubles: their quartiles once came out infinite, and
    // the picture's coordinates not a number.
    TempDir dir;
    const auto line = [](const char* cost) {
        return std::string("{\"setting\":\"a\",\"method\":\"ga\",\"population\":4,\"mutants\":1,\"immigrants\":1,"
                           "\"generations\":2,\"seed\":1,\"generations_run\":2,\"stopped_by\":\"finished\","
                           "\"final_cost\":") +
               cost + ",\"evaluations\":6,\"wall_seconds\":0.001,\"threads\":1,\"version\":\"1.0.0\"}\n";
    };
    write_file(dir / "s.jsonl", line("1.7e308") + line("-1.7e308") + line("1.6e308"));
    const auto r = run_binary(dir, "", "--compare s.jsonl");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.find("inf"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("nan"), std::string::npos) << r.out;
    const auto drawn = run_binary(dir, "", "--compare s.jsonl --plot box.svg");
    EXPECT_EQ(drawn.status, 2);
    EXPECT_EQ(drawn.err, "fuzzytune: --plot box.svg: the final costs spread from -1.7e+308 to 1.7e+308, too far for "
                         "a scale of finite length\n");
    EXPECT_EQ(drawn.out, "");
    EXPECT_FALSE(exists(dir / "box.svg"));
}

TEST(ExtremeCosts, ExportsRefuseRangesOfNoFiniteWidth) {
    // Finite breakpoints whose span and margins pass the largest double: the exports stated
    // "range: -inf inf" and a deviation of 0 measured over no grid.
    const std::string tail = " -1 -0.5 -0.1 0 0.1 0.5 1 -10 -5 -1 0 1 5 10\n";
    const struct {
        std::string row;
        const char* what;
    } rows[] = {
        {"-1e308 -1 0 1 2 3 1e308" + tail, "its error breakpoints spread too far"},
        {"-1 -0.5 -0.1 0 0.1 0.5 1 -1 -0.5 -0.1 0 0.1 0.5 1 -1.7e308 -5 -1 0 1 5 1.7e308\n",
         "its output breakpoints spread too far"},
    };
    for (const auto& row : rows) {
        for (const ExportFormat* format : export_formats()) {
            if (format->exact) {
                continue;  // a file that measures no deviation states no ranges
            }
            const std::string option = format->option;
            TempDir dir;
            write_file(dir / "row.txt", row.row);
            const auto r = run_binary(dir, "", "--evaluate row.txt " + option + " out.txt --plot p.svg");
            EXPECT_EQ(r.status, 2) << option;
            EXPECT_EQ(r.err.rfind(std::string("fuzzytune: controller file 'row.txt' cannot be exported: ") + row.what, 0),
                      0u)
                << option << ": " << r.err;
            EXPECT_EQ(r.out, "") << option;
            EXPECT_FALSE(exists(dir / "out.txt")) << option;
            EXPECT_FALSE(exists(dir / "p.svg")) << option;
        }
    }
}

TEST(ControllerFile, DeepDocumentIsRefusedNotOverflowingTheStack) {
    // A message about such a document once overflowed the stack building its text.
    TempDir dir;
    write_file(dir / "deep.json", "{\"format\": " + std::string(200000, '[') + std::string(200000, ']') + "}");
    const auto r = run_binary(dir, "", "--evaluate deep.json");
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err.rfind("fuzzytune: controller file 'deep.json': the JSON document is nested more than 32", 0),
              0u)
        << r.err;
}

TEST(NotRegularFiles, AreRefusedWithoutWaiting) {
    // A FIFO nobody writes to in each place a file is read; `timeout` tells a hang.
    struct Case {
        const char* name;
        const char* args;
        const char* fifo;  // made where the file would be
        const char* message;
    };
    const Case cases[] = {
        {"checkpoint", "--resume fifo", "fifo", "fuzzytune: checkpoint 'fifo' is not a regular file\n"},
        {"controller file", "--evaluate fifo", "fifo", "fuzzytune: controller file 'fifo': is not a regular file\n"},
        {"scenario set", "--method de --population 10 --generations 1 --folder out --seed 1 --scenarios fifo", "fifo",
         "fuzzytune: scenario file 'fifo': is not a regular file\n"},
        {"scenario set a controller file names", "--evaluate named.json", "fifo",
         "fuzzytune: controller file 'named.json': scenario file 'fifo': is not a regular file\n"},
        {"resumed log", "--resume run.ckpt", "out/Veltrano_Genetic_Algorithm.txt",
         "fuzzytune: log file 'out/Veltrano_Genetic_Algorithm.txt' is not a regular file, so it cannot be "
         "continued\n"},
    };
    TempDir source;
    ASSERT_EQ(::mkdir((source / "out").c_str(), 0755), 0);
    ASSERT_EQ(run_binary(source, "4\n1\n1\n3\nout\n", "--seed 2 --trace x.txt --checkpoint run.ckpt").status, 0);
    // A controller file tuned over a set records its name; one naming a FIFO.
    ASSERT_EQ(run_binary(source, "", "--seed 2 --population 4 --mutants 0 --immigrants 2 --generations 1 --folder . "
                                     "--trace y.txt --scenarios kicks --best named.json")
                  .status,
              0);
    std::string named = read_file(source / "named.json");
    const std::string kicks = "\"scenarios\": \"kicks\"";
    ASSERT_NE(named.find(kicks), std::string::npos) << named;
    named.replace(named.find(kicks), kicks.size(), "\"scenarios\": \"fifo\"");
    for (const Case& c : cases) {
        TempDir dir;
        ASSERT_EQ(::mkdir((dir / "out").c_str(), 0755), 0);
        write_file(dir / "run.ckpt", read_file(source / "run.ckpt"));
        write_file(dir / "named.json", named);
        ASSERT_EQ(::mkfifo((dir / c.fifo).c_str(), 0644), 0);
        const std::string command = "cd " + quote(dir.path()) + " && timeout 20 " + quote(FUZZYTUNE_BINARY) +
                                    " --trace x.txt " + c.args + " < /dev/null > /dev/null 2> .stderr";
        const int raw = std::system(command.c_str());
        EXPECT_EQ(WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, 2) << c.name;  // timeout's 124 for a hang
        EXPECT_EQ(read_file(dir / ".stderr"), c.message) << c.name;
        struct stat status {};
        EXPECT_EQ(::lstat((dir / c.fifo).c_str(), &status), 0);
        EXPECT_TRUE(S_ISFIFO(status.st_mode)) << c.name;
        EXPECT_FALSE(exists(dir / "x.txt")) << c.name;
    }
}

std::vector<std::string> temporaries(const std::string& folder) {
    std::vector<std::string> found;
    if (DIR* d = ::opendir(folder.c_str())) {
        while (const dirent* entry = ::readdir(d)) {
            if (std::string(entry->d_name).find(".tmp-") != std::string::npos) {
                found.push_back(entry->d_name);
            }
        }
        ::closedir(d);
    }
    return found;
}

TEST(StopSignalsWhileWriting, AnEvaluationLeavesNoTemporaryFile) {
    // The step trace of a large set takes a while to write; a stop signal then ends the
    // evaluation at once, as the signal does, and its temporary file goes with it.
    for (const int signal : {SIGTERM, SIGINT, SIGUSR1}) {
        TempDir dir;
        write_file(dir / "row.txt", "-1 -0.5 -0.1 0 0.1 0.5 1 -1 -0.5 -0.1 0 0.1 0.5 1 -10 -5 -1 0 1 5 10\n");
        const pid_t pid = start_binary(dir, "", {"--evaluate", "row.txt", "--scenarios", "robust:20000", "--trace-csv",
                                                  "steps.csv"});
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (temporaries(dir.path()).empty() && std::chrono::steady_clock::now() < deadline) {
            ::usleep(1000);
        }
        ASSERT_FALSE(temporaries(dir.path()).empty()) << signal;
        EXPECT_EQ(signal_and_wait(pid, signal), 128 + signal);
        EXPECT_TRUE(temporaries(dir.path()).empty()) << signal;
        EXPECT_FALSE(exists(dir / "steps.csv")) << signal;
    }
}

TEST(SchedulerSignals, StopTheRunAtABoundaryWithAFinalCheckpoint) {
    struct Case {
        int signal;
        const char* name;
    };
    const Case cases[] = {{SIGUSR1, "SIGUSR1"}, {SIGUSR2, "SIGUSR2"}, {SIGXCPU, "SIGXCPU"},
                          {SIGALRM, "SIGALRM"}, {SIGRTMIN + 2, "SIGRTMIN+2"}};
    for (const Case& c : cases) {
        TempDir dir;
        ASSERT_EQ(::mkdir((dir / "out").c_str(), 0755), 0);
        const pid_t pid = start_binary(dir, "1500\n150\n150\n100000\nout\n",
                                       {"--seed", "3", "--trace", "x.txt", "--checkpoint", "run.ckpt",
                                        "--checkpoint-every", "1000"});
        wait_for_log(dir / ("out/" + kLogName), 2, dir / "run.ckpt");
        EXPECT_EQ(signal_and_wait(pid, c.signal), 128 + c.signal) << c.name;
        const std::size_t logged = lines_of(read_file(dir / ("out/" + kLogName))).size();
        EXPECT_EQ(fuzzytune::testing::without_verdict(read_file(dir / ".stderr")), "fuzzytune: stopped by " + std::string(c.name) + " after " +
                                                  std::to_string(logged) + " generations\n");
        // The final checkpoint holds every logged generation, though the one before was
        // written after the first: the run reached its boundary and saved.
        EXPECT_EQ(CheckpointReader(dir / "run.ckpt").state().generations_done(), static_cast<int>(logged))
            << c.name;
        EXPECT_TRUE(temporaries(dir.path()).empty()) << c.name;
    }
}

TEST(Messages, ShowInputBytesEscapedAndWhole) {
    TempDir dir;
    struct Case {
        const char* name;
        std::string file;
        const char* message;
    };
    const Case cases[] = {
        {"NUL in a number", std::string("1 2\0x 3", 7),
         "fuzzytune: controller file 'c.txt': line 1: '2\\0x' is not a number"},
        {"CR in a key", "{\"a\\rb\": 1, \"a\\rb\": 2}",
         "fuzzytune: controller file 'c.txt': key \"a\\rb\" appears twice in one object"},
        {"escape sequence", "1 \x1b[2J 3", "fuzzytune: controller file 'c.txt': line 1: '\\x1b[2J' is not a number"},
    };
    for (const Case& c : cases) {
        write_file(dir / "c.txt", c.file);
        const auto r = run_binary(dir, "", "--evaluate c.txt");
        EXPECT_EQ(r.status, 2) << c.name;
        EXPECT_EQ(r.err.rfind(c.message, 0), 0u) << c.name << ": " << r.err;
        EXPECT_EQ(lines_of(r.err).size(), 1u) << c.name;
        EXPECT_EQ(r.err.find('\r'), std::string::npos) << c.name;
    }
    // A path is input too.
    const auto r = run_binary(dir, "", "--evaluate \"$(printf 'a\\rb')\"");
    EXPECT_EQ(r.err, "fuzzytune: cannot open controller file 'a\\rb': No such file or directory\n");
}

TEST(Messages, ACrLfCopyOfTheLogIsTheRunsOwn) {
    TempDir dir;
    ASSERT_EQ(::mkdir((dir / "out").c_str(), 0755), 0);
    ASSERT_EQ(run_binary(dir, "10\n1\n1\n3\nout\n", "--seed 2 --trace x.txt --checkpoint run.ckpt").status, 0);
    const std::string log = read_file(dir / ("out/" + kLogName));
    std::string crlf;
    for (const std::string& line : lines_of(log)) {
        crlf += line + "\r\n";
    }
    write_file(dir / ("out/" + kLogName), crlf);
    const auto r = run_binary(dir, "", "--resume run.ckpt --generations 4 --trace x.txt");
    EXPECT_EQ(r.status, 0) << r.err;
    // The kept lines as they were, the new one after them.
    const std::string resumed = read_file(dir / ("out/" + kLogName));
    EXPECT_EQ(resumed.rfind(crlf, 0), 0u);
    EXPECT_EQ(lines_of(resumed).size(), 4u);
    // A line that only looks alike is still another run's, and shown escaped.
    write_file(dir / ("out/" + kLogName), "\r" + crlf);
    const auto other = run_binary(dir, "", "--resume run.ckpt --generations 5 --trace x.txt");
    EXPECT_EQ(other.status, 2);
    EXPECT_EQ(other.err.rfind("fuzzytune: log file 'out/" + kLogName + "' line 1 reads '\\r", 0), 0u) << other.err;
}

}  // namespace
}  // namespace fuzzytune
