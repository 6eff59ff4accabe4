// Faults from the program's surroundings, one row per class, run through the built binary.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "RunBinary.hpp"
#include "io/files/ReplaceFile.hpp"
#include "app/StopSignals.hpp"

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

const std::string kShortRun = "10\n1\n1\n3\n.\n";

// Runs `script` with sh inside `dir`; $FT is the program. Returns the exit status.
int sh(const TempDir& dir, const std::string& script) {
    const std::string command =
        "cd " + quote(dir.path()) + " && FT=" + quote(FUZZYTUNE_BINARY) + " && " + script;
    const int raw = std::system(("sh -c " + quote(command)).c_str());
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
}

mode_t mode_of(const std::string& path, bool follow = false) {
    struct stat status {};
    const int result = follow ? ::stat(path.c_str(), &status) : ::lstat(path.c_str(), &status);
    return result == 0 ? status.st_mode : 0;
}

// Temporary files left in `folder`.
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

// Every line is a number as the log writes it, and the text ends in a line break.
void expect_whole_log_lines(const std::string& log) {
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back(), '\n');
    for (const std::string& line : lines_of(log)) {
        EXPECT_NE(line.find('.'), std::string::npos) << line;
        EXPECT_EQ(line.find_first_not_of("-0123456789."), std::string::npos) << line;
    }
}

// Starts a long run in `dir` and waits until its log holds `lines` lines.
pid_t start_long_run(const TempDir& dir, std::size_t lines) {
    const pid_t pid = start_binary(dir, "400\n40\n40\n1000000\n.\n", {"--seed", "6", "--trace", "first.txt"},
                                   "/dev/null", ".stderr-first");
    wait_for_log(dir / kLogName, lines);
    return pid;
}

int stop(pid_t pid) { return signal_and_wait(pid, SIGTERM); }

void special_files() {
    // A FIFO read by a reader takes every trajectory straight; one nobody reads is a warning,
    // not a hang; a folder is refused; a character device stays one.
    TempDir dir;
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0644), 0);
    ASSERT_EQ(::mkdir((dir / "folder").c_str(), 0755), 0);
    // A device node of the test's own, so that a fault could never replace the system's
    // /dev/null.
    const bool have_device = ::mknod((dir / "null").c_str(), S_IFCHR | 0666, ::makedev(1, 3)) == 0;
    {
        // Open for reading and writing: the reader never sees the end between two generations.
        const int reader = ::open((dir / "fifo").c_str(), O_RDWR | O_NONBLOCK);
        ASSERT_GE(reader, 0);
        const auto r = run_binary(dir, kShortRun,
                                  std::string("--seed 4 --trace fifo") + (have_device ? " --plot null" : ""));
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(fuzzytune::testing::without_verdict(r.err), "");
        std::string received;
        char buffer[4096];
        for (ssize_t n; (n = ::read(reader, buffer, sizeof buffer)) > 0;) {
            received.append(buffer, static_cast<std::size_t>(n));
        }
        ::close(reader);
        EXPECT_EQ(lines_of(received).size(), 3u * 200u);  // one trajectory per generation
    }
    EXPECT_TRUE(S_ISFIFO(mode_of(dir / "fifo")));
    if (have_device) {
        EXPECT_TRUE(S_ISCHR(mode_of(dir / "null")));
    }

    auto r = run_binary(dir, kShortRun, "--seed 4 --trace fifo --plot folder");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(fuzzytune::testing::without_verdict(r.err), "fuzzytune: warning: trace file: cannot write 'fifo': nobody reads the FIFO (the run goes "
                     "on; choose another path with --trace PATH)\n"
                     "fuzzytune: warning: plot file: cannot replace 'folder': Is a directory (the run goes on)\n");
    EXPECT_TRUE(S_ISDIR(mode_of(dir / "folder")));

    // /dev/stdout on a pipe is a link the system resolves to the pipe itself.
    EXPECT_EQ(sh(dir, "printf '10\\n1\\n1\\n3\\n.\\n' | $FT --seed 4 --trace /dev/stdout 2> .stderr | cat > piped"), 0);
    EXPECT_EQ(fuzzytune::testing::without_verdict(read_file(dir / ".stderr")), "");
    EXPECT_EQ(lines_of(read_file(dir / "piped")).size(), lines_of(r.out).size() + 3u * 200u);

    // A socket and a loop of links are refused and stay.
    const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string socket_path = dir / "socket";
    ASSERT_LT(socket_path.size(), sizeof address.sun_path);
    std::copy(socket_path.begin(), socket_path.end(), address.sun_path);
    ASSERT_EQ(::bind(sock, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::symlink("loop-b", (dir / "loop-a").c_str()), 0);
    ASSERT_EQ(::symlink("loop-a", (dir / "loop-b").c_str()), 0);
    r = run_binary(dir, kShortRun, "--seed 4 --trace socket --plot loop-a");
    ::close(sock);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(fuzzytune::testing::without_verdict(r.err), "fuzzytune: warning: trace file: cannot replace 'socket': not a regular file (the run goes "
                     "on; choose another path with --trace PATH)\n"
                     "fuzzytune: warning: plot file: cannot replace 'loop-a': Too many levels of symbolic links "
                     "(the run goes on)\n");
    EXPECT_TRUE(S_ISSOCK(mode_of(dir / "socket")));
    EXPECT_TRUE(S_ISLNK(mode_of(dir / "loop-a")));
    EXPECT_TRUE(temporaries(dir.path()).empty());
}

void symlinks_and_permissions() {
    // A link stays a link and its target is replaced, keeping its permission bits; a link
    // that leads nowhere yet creates its target, in the target's folder.
    TempDir dir;
    ASSERT_EQ(::mkdir((dir / "sub").c_str(), 0755), 0);
    write_file(dir / "sub/real.txt", "old\n");
    ASSERT_EQ(::chmod((dir / "sub/real.txt").c_str(), 0640), 0);
    ASSERT_EQ(::symlink("sub/real.txt", (dir / "trace-link").c_str()), 0);
    ASSERT_EQ(::symlink("sub/new.svg", (dir / "plot-link").c_str()), 0);
    ::umask(022);
    const auto r = run_binary(dir, kShortRun, "--seed 4 --trace trace-link --plot plot-link");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(S_ISLNK(mode_of(dir / "trace-link")));
    EXPECT_TRUE(S_ISLNK(mode_of(dir / "plot-link")));
    EXPECT_EQ(mode_of(dir / "sub/real.txt") & 07777, 0640u);
    EXPECT_EQ(lines_of(read_file(dir / "sub/real.txt")).size(), 200u);
    EXPECT_EQ(mode_of(dir / "sub/new.svg") & 07777, 0644u);
    EXPECT_NE(read_file(dir / "sub/new.svg").find("</svg>"), std::string::npos);
    EXPECT_TRUE(temporaries(dir.path()).empty());
    EXPECT_TRUE(temporaries(dir / "sub").empty());
}

void colliding_paths() {
    struct Case {
        const char* args;
        const char* first;  // the options the message names
        const char* second;
    };
    const Case cases[] = {
        {"--trace out.txt --plot out.txt", "--trace", "--plot"},
        {"--trace out.txt --plot ./sub/../out.txt", "--trace", "--plot"},
        {"--trace link-to-out --plot out.txt", "--trace", "--plot"},
        {"--trace dangling --plot sub/later.svg", "--trace", "--plot"},
        {"--trace ./" "Veltrano_Genetic_Algorithm.txt", "the log", "--trace"},
        {"--trace x.txt --plot log-link", "the log", "--plot"},
        {"--trace x.txt --best out.txt --export-c ./out.txt", "--best", "--export-c"},
        {"--trace x.txt --checkpoint log-link", "the log", "--checkpoint"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        ASSERT_EQ(::mkdir((dir / "sub").c_str(), 0755), 0);
        write_file(dir / "out.txt", "keep\n");
        write_file(dir / kLogName, "1.000000\n");
        ASSERT_EQ(::symlink("out.txt", (dir / "link-to-out").c_str()), 0);
        ASSERT_EQ(::symlink(kLogName.c_str(), (dir / "log-link").c_str()), 0);
        ASSERT_EQ(::symlink("sub/later.svg", (dir / "dangling").c_str()), 0);
        const auto r = run_binary(dir, kShortRun, std::string("--seed 4 ") + c.args);
        EXPECT_EQ(r.status, 2) << c.args;
        EXPECT_EQ(r.err.rfind(std::string("fuzzytune: ") + c.first + " and " + c.second + " are the same file", 0),
                  0u)
            << c.args << ": " << r.err;
        EXPECT_EQ(read_file(dir / "out.txt"), "keep\n") << c.args;
        EXPECT_EQ(read_file(dir / kLogName), "1.000000\n") << c.args;
        EXPECT_FALSE(exists(dir / "sub/later.svg")) << c.args;
    }
    // A resumed run's outputs against the checkpoint it goes on writing, and an evaluation's
    // against the controller it reads: both stay as they were.
    {
        TempDir dir;
        ASSERT_EQ(run_binary(dir, kShortRun, "--seed 4 --trace x.txt --checkpoint run.ckpt").status, 0);
        const std::string checkpoint = read_file(dir / "run.ckpt");
        const std::string log = read_file(dir / kLogName);
        const auto resumed = run_binary(dir, "", "--resume run.ckpt --generations 5 --trace ./run.ckpt");
        EXPECT_EQ(resumed.status, 2);
        EXPECT_EQ(resumed.err.rfind("fuzzytune: --trace and --resume are the same file", 0), 0u) << resumed.err;
        EXPECT_EQ(read_file(dir / "run.ckpt"), checkpoint);
        EXPECT_EQ(read_file(dir / kLogName), log);

        write_file(dir / "row.txt", "1 2 3 4 5 6 7 1 2 3 4 5 6 7 1 2 3 4 5 6 7\n");
        ASSERT_EQ(::mkdir((dir / "sub").c_str(), 0755), 0);
        const auto evaluated = run_binary(dir, "", "--evaluate row.txt --export-c sub/../row.txt");
        EXPECT_EQ(evaluated.status, 2);
        EXPECT_EQ(evaluated.err.rfind("fuzzytune: --evaluate and --export-c are the same file", 0), 0u)
            << evaluated.err;
        EXPECT_EQ(evaluated.out, "");
        EXPECT_EQ(read_file(dir / "row.txt"), "1 2 3 4 5 6 7 1 2 3 4 5 6 7 1 2 3 4 5 6 7\n");
    }
    // Standard output redirected into the log, or onto the trace; standard output and error
    // may share a file.
    {
        TempDir dir;
        EXPECT_EQ(sh(dir, "printf '10\\n1\\n1\\n3\\n.\\n' | $FT --seed 4 --trace x.txt > " + kLogName +
                              " 2> .stderr"),
                  2);
        EXPECT_EQ(read_file(dir / ".stderr"), "fuzzytune: standard output and the log are the same file ('./" +
                                                  kLogName + "'): give each its own path\n");
        EXPECT_EQ(sh(dir, "printf '10\\n1\\n1\\n3\\n.\\n' | $FT --seed 4 --trace x.txt 2> .stderr >> x.txt"), 2);
        EXPECT_EQ(sh(dir, "printf '10\\n1\\n1\\n3\\n.\\n' | $FT --seed 4 --trace x.txt > out 2>&1"), 0);
    }
    // One character device may take several outputs. The node is the test's own, so that a
    // fault could never replace the system's /dev/null.
    TempDir dir;
    if (::mknod((dir / "null").c_str(), S_IFCHR | 0666, ::makedev(1, 3)) == 0) {
        EXPECT_EQ(run_binary(dir, kShortRun, "--seed 4 --trace null --plot null").status, 0);
        EXPECT_TRUE(S_ISCHR(mode_of(dir / "null")));
    }
}

void closed_standard_streams() {
    // The log never takes descriptor 1: the report fails as on a closed stdout, and the log
    // holds only its own lines.
    TempDir dir;
    EXPECT_EQ(sh(dir, "printf '10\\n1\\n1\\n3\\n.\\n' | $FT --seed 4 --trace x.txt >&- 2> .stderr"), 1);
    EXPECT_EQ(read_file(dir / ".stderr"),
              "fuzzytune: cannot write the report of generation 0 to standard output: Bad file descriptor\n");
    EXPECT_EQ(lines_of(read_file(dir / kLogName)).size(), 1u);
    expect_whole_log_lines(read_file(dir / kLogName));
    // Nor do the log and the trace take descriptor 2, where the warning about the folder goes.
    ASSERT_EQ(::mkdir((dir / "folder").c_str(), 0755), 0);
    EXPECT_EQ(sh(dir, "printf '10\\n1\\n1\\n3\\n.\\n' | $FT --seed 4 --trace x.txt --plot folder > .stdout 2>&-"), 0);
    expect_whole_log_lines(read_file(dir / kLogName));
    EXPECT_EQ(lines_of(read_file(dir / "x.txt")).size(), 200u);
    EXPECT_EQ(read_file(dir / "x.txt").find("warning"), std::string::npos);
    EXPECT_EQ(sh(dir, "$FT --seed 4 --trace x.txt <&- > .stdout 2> .stderr"), 2);
    EXPECT_EQ(read_file(dir / ".stderr"), "fuzzytune: input ended before pop_size was given\n");
    for (const char* option : {"--help", "--version"}) {
        EXPECT_EQ(sh(dir, std::string("$FT ") + option + " >&- 2> .stderr"), 1) << option;
        EXPECT_EQ(read_file(dir / ".stderr").rfind("fuzzytune: cannot write the ", 0), 0u) << option;
        EXPECT_EQ(sh(dir, std::string("$FT ") + option + " > /dev/full 2> .stderr"), 1) << option;
    }
    // An evaluation's result, likewise, naming what it was printing.
    write_file(dir / "row.txt", "1 2 3 4 5 6 7 1 2 3 4 5 6 7 1 2 3 4 5 6 7\n");
    EXPECT_EQ(sh(dir, "$FT --evaluate row.txt > /dev/full 2> .stderr"), 1);
    EXPECT_EQ(read_file(dir / ".stderr"),
              "fuzzytune: cannot write the cost to standard output: No space left on device\n");
}

void file_size_limit() {
    // A limit of 3000 bytes: the trace (about 2000) fits at first, the log does not for long.
    TempDir dir;
    const int status = sh(dir, "printf '10\\n1\\n1\\n1000\\n.\\n' | prlimit --fsize=3000 $FT --seed 4 --trace x.txt "
                               "> /dev/null 2> .stderr");
    if (status == 127) {
        GTEST_SKIP() << "no prlimit";
    }
    EXPECT_EQ(status, 1);
    const std::string err = read_file(dir / ".stderr");
    EXPECT_NE(err.find("fuzzytune: cannot write log file './" + kLogName + "' at generation "), std::string::npos)
        << err;
    EXPECT_NE(err.find(": File too large\n"), std::string::npos) << err;
    const std::string log = read_file(dir / kLogName);
    EXPECT_LE(log.size(), 3000u);
    expect_whole_log_lines(log);
    EXPECT_EQ(lines_of(read_file(dir / "x.txt")).size(), 200u);
    EXPECT_TRUE(temporaries(dir.path()).empty());
}

void thread_limit() {
    // Root is not held by a process limit, so the run is made as nobody.
    if (::geteuid() != 0 || sh(TempDir(), "command -v setpriv > /dev/null && command -v prlimit > /dev/null") != 0) {
        GTEST_SKIP() << "needs root, setpriv and prlimit";
    }
    TempDir dir;
    ASSERT_EQ(::chmod(dir.path().c_str(), 0777), 0);
    // The leak check at exit needs a thread of its own.
    const std::string as_nobody = "ASAN_OPTIONS=detect_leaks=0 setpriv --reuid=65534 --regid=65534 --clear-groups ";
    write_file(dir / ".in", "400\n40\n40\n3\n.\n");
    ASSERT_EQ(::chmod((dir / ".in").c_str(), 0644), 0);
    // A copy in the test's own folder, which nobody can reach wherever the build lives.
    ASSERT_EQ(sh(dir, "cp \"$FT\" fuzzytune && chmod 755 fuzzytune"), 0);
    const int limited = sh(dir, as_nobody + "prlimit --nproc=1 ./fuzzytune --seed 4 --threads 4 --trace a.txt < .in "
                                            "> a.out 2> a.err");
    ASSERT_EQ(sh(dir, as_nobody + "./fuzzytune --seed 4 --threads 1 --trace b.txt < .in > b.out 2> b.err"), 0);
    EXPECT_EQ(limited, 0);
    EXPECT_EQ(fuzzytune::testing::without_verdict(read_file(dir / "a.err")),
              "fuzzytune: warning: only 1 of 4 threads could be started (Resource temporarily unavailable); the "
              "run goes on with 1\n");
    EXPECT_EQ(read_file(dir / "a.out"), read_file(dir / "b.out"));
    EXPECT_EQ(read_file(dir / "a.txt"), read_file(dir / "b.txt"));
}

void memory_limit() {
    // An address-space limit below what the rows need: refused before the log is emptied.
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer needs more address space than the limit leaves";
#endif
    TempDir dir;
    write_file(dir / kLogName, "1.000000\n");
    const int status = sh(dir, "printf '2000000\\n1\\n1\\n3\\n.\\n' | prlimit --as=300000000 $FT --seed 4 --threads 1 "
                               "--trace x.txt > /dev/null 2> .stderr");
    if (status == 127) {
        GTEST_SKIP() << "no prlimit";
    }
    EXPECT_EQ(status, 1);
    EXPECT_EQ(read_file(dir / ".stderr").rfind("fuzzytune: pop_size 2000000 needs about ", 0), 0u)
        << read_file(dir / ".stderr");
    EXPECT_NE(read_file(dir / ".stderr").find(" this process can get\n"), std::string::npos);
    EXPECT_EQ(read_file(dir / kLogName), "1.000000\n");
}

// A small tmpfs mounted on a folder for the test's length.
class SmallDevice {
public:
    explicit SmallDevice(const std::string& at) : at_(at) {
        mounted_ = ::mkdir(at.c_str(), 0755) == 0 && ::mount("tmpfs", at.c_str(), "tmpfs", 0, "size=64k") == 0;
    }
    ~SmallDevice() {
        if (mounted_) {
            ::umount2(at_.c_str(), MNT_DETACH);
        }
    }
    bool mounted() const { return mounted_; }

private:
    std::string at_;
    bool mounted_ = false;
};

void full_device_mid_run() {
    TempDir dir;
    const SmallDevice device(dir / "small");
    if (!device.mounted()) {
        GTEST_SKIP() << "cannot mount a tmpfs here";
    }
    const auto r = run_binary(dir, "10\n1\n1\n100000\nsmall\n", "--seed 4 --trace small/x.txt --plot small/p.svg");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("fuzzytune: cannot write log file 'small/" + kLogName + "' at generation "),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("No space left on device"), std::string::npos) << r.err;
    expect_whole_log_lines(read_file(dir / ("small/" + kLogName)));
    EXPECT_EQ(lines_of(read_file(dir / "small/x.txt")).size(), 200u);
    EXPECT_TRUE(temporaries(dir / "small").empty());
}

void two_runs_on_one_folder() {
    TempDir dir;
    const pid_t first = start_long_run(dir, 2);
    const auto second = run_binary(dir, "10\n1\n1\n3\n.\n", "--seed 4 --trace second.txt");
    const std::string log_before = read_file(dir / kLogName);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const std::string log_after = read_file(dir / kLogName);
    EXPECT_EQ(stop(first), 143);
    EXPECT_EQ(second.status, 1);
    EXPECT_EQ(second.err, "fuzzytune: log file './" + kLogName +
                              "' is in use by another run; wait for it or answer another folder\n");
    EXPECT_EQ(second.out.find("Best"), std::string::npos);
    EXPECT_FALSE(exists(dir / "second.txt"));
    // The first run's log only grows, in its own lines.
    ASSERT_GE(lines_of(log_before).size(), 2u);
    EXPECT_EQ(log_after.compare(0, log_before.size(), log_before), 0);
    expect_whole_log_lines(read_file(dir / kLogName));
}

void reader_that_quits() {
    TempDir dir;
    const int status = sh(dir, "(printf '40\\n4\\n4\\n1000000\\n.\\n' | $FT --seed 4 --trace x.txt --plot p.svg "
                               "2> .stderr; echo $? > .status) | head -c 100 > /dev/null");
    EXPECT_EQ(status, 0);
    EXPECT_EQ(read_file(dir / ".status"), "141\n");
    const auto log = lines_of(read_file(dir / kLogName));
    ASSERT_GE(log.size(), 1u);
    EXPECT_EQ(fuzzytune::testing::without_verdict(read_file(dir / ".stderr")),
              "fuzzytune: standard output's reader has gone: the run stopped after " +
                  std::to_string(log.size()) + (log.size() == 1 ? " generation\n" : " generations\n"));
    // The files are those of an uninterrupted run of that many generations, picture included.
    TempDir full;
    const auto r = run_binary(full, "40\n4\n4\n" + std::to_string(log.size()) + "\n.\n",
                              "--seed 4 --trace x.txt --plot p.svg");
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(read_file(full / kLogName), read_file(dir / kLogName));
    EXPECT_EQ(read_file(full / "x.txt"), read_file(dir / "x.txt"));
    const std::string svg = read_file(dir / "p.svg");
    EXPECT_NE(svg.find("</svg>"), std::string::npos);
}

struct Fault {
    const char* name;
    std::function<void()> check;
};

void PrintTo(const Fault& fault, std::ostream* os) { *os << fault.name; }

class Hostile : public ::testing::TestWithParam<Fault> {};

TEST_P(Hostile, ProgramKeepsItsPromises) { GetParam().check(); }

INSTANTIATE_TEST_SUITE_P(Surroundings, Hostile,
                         ::testing::Values(Fault{"SpecialFiles", special_files},
                                           Fault{"SymlinksAndPermissions", symlinks_and_permissions},
                                           Fault{"CollidingPaths", colliding_paths},
                                           Fault{"ClosedStandardStreams", closed_standard_streams},
                                           Fault{"FileSizeLimit", file_size_limit},
                                           Fault{"ThreadLimit", thread_limit},
                                           Fault{"MemoryLimit", memory_limit},
                                           Fault{"FullDeviceMidRun", full_device_mid_run},
                                           Fault{"TwoRunsOnOneFolder", two_runs_on_one_folder},
                                           Fault{"ReaderThatQuits", reader_that_quits}),
                         [](const ::testing::TestParamInfo<Fault>& info) { return info.param.name; });

// A second signal while a file is being replaced ends the process without leaving the
// temporary file behind: the content is produced in a child that gets both signals then.
// A hangup ends it at the first.
TEST(SecondSignal, EndsTheProcessAndRemovesTheTemporaryFile) {
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        TempDir dir;
        const pid_t pid = ::fork();
        if (pid == 0) {
            std::signal(signal, SIG_DFL);  // as a shell would start the program
            const StopSignals stop;
            (void)replace_file(dir / "out.txt", [signal](ContentWriter& writer) {
                writer.write("part\n");
                ::raise(signal);
                ::raise(signal);
            });
            ::_exit(0);
        }
        int raw = 0;
        ::waitpid(pid, &raw, 0);
        ASSERT_TRUE(WIFSIGNALED(raw)) << signal;
        EXPECT_EQ(WTERMSIG(raw), signal);
        EXPECT_TRUE(temporaries(dir.path()).empty()) << signal;
        EXPECT_FALSE(exists(dir / "out.txt"));
    }
}

}  // namespace
}  // namespace fuzzytune
