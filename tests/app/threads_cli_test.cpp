#include <gtest/gtest.h>

#include <dirent.h>
#include <sched.h>
#include <sys/wait.h>

#include <nlohmann/json.hpp>

#include <string>
#include <thread>
#include <vector>

#include "RunBinary.hpp"

namespace fuzzytune {
namespace {

using testing::lines_of;
using testing::read_file;
using testing::start_binary;
using testing::TempDir;

int threads_of(pid_t pid) {
    DIR* tasks = ::opendir(("/proc/" + std::to_string(pid) + "/task").c_str());
    if (tasks == nullptr) {
        return 0;
    }
    int count = 0;
    while (const dirent* entry = ::readdir(tasks)) {
        count += entry->d_name[0] != '.';
    }
    ::closedir(tasks);
    return count;
}

struct Watched {
    int status = -1;
    int most_threads = 0;
};

// Runs the program in `dir` and watches how many threads it has until it ends.
Watched watch(const TempDir& dir, const std::vector<std::string>& args) {
    Watched w;
    const pid_t pid = start_binary(dir, "", args);
    for (;;) {
        int raw = 0;
        if (::waitpid(pid, &raw, WNOHANG) == pid) {
            w.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
            return w;
        }
        w.most_threads = std::max(w.most_threads, threads_of(pid));
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
}

// The thread counts a run may have: --threads, and without it the CPUs it may use. A
// library thread pool or a worker started beyond them shows as one thread too many; the runs
// are long enough (a few hundred ms) that the watch sees every thread that lives.
TEST(ThreadsCli, ARunHasNoMoreThreadsThanAllowed) {
    const std::vector<std::vector<std::string>> runs = {
        {"--method", "gaco", "--population", "200", "--generations", "60"},
        {"--method", "pso_gen", "--population", "200", "--generations", "60"},
        {"--population", "400", "--mutants", "40", "--immigrants", "40", "--generations", "40"},
        {"--method", "pso", "--population", "20", "--generations", "3", "--scenarios", "robust:100"},
    };
    for (const std::vector<std::string>& run : runs) {
        for (const int threads : {1, 3}) {
            TempDir dir;
            std::vector<std::string> args = {"--seed", "3", "--quiet", "--folder", ".", "--trace", "x1.txt",
                                              "--threads", std::to_string(threads)};
            args.insert(args.end(), run.begin(), run.end());
            const Watched w = watch(dir, args);
            ASSERT_EQ(w.status, 0) << run[1];
            EXPECT_GE(w.most_threads, 1) << run[1];
            EXPECT_LE(w.most_threads, threads) << run[1] << " --threads " << threads;
        }
    }
}

TEST(ThreadsCli, TheDefaultIsTheCpusOfTheAffinityMask) {
    cpu_set_t before;
    ASSERT_EQ(sched_getaffinity(0, sizeof(before), &before), 0);
    if (CPU_COUNT(&before) < 2) {
        GTEST_SKIP() << "needs two CPUs";
    }
    cpu_set_t two;
    CPU_ZERO(&two);
    for (int cpu = 0, taken = 0; taken < 2; ++cpu) {
        if (CPU_ISSET(cpu, &before)) {
            CPU_SET(cpu, &two);
            ++taken;
        }
    }
    // The program started now inherits the mask.
    ASSERT_EQ(sched_setaffinity(0, sizeof(two), &two), 0);
    TempDir dir;
    const Watched w = watch(dir, {"--seed", "3", "--quiet", "--folder", ".", "--trace", "x1.txt", "--summary", "s.jsonl",
                                  "--population", "400", "--mutants", "40", "--immigrants", "40", "--generations", "40"});
    ASSERT_EQ(sched_setaffinity(0, sizeof(before), &before), 0);
    ASSERT_EQ(w.status, 0);
    EXPECT_LE(w.most_threads, 2);
    const std::vector<std::string> lines = lines_of(read_file(dir / "s.jsonl"));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(nlohmann::json::parse(lines[0])["threads"], 2);
}

}  // namespace
}  // namespace fuzzytune
