/*
 * Checks the CPU count from two sides: cgroup quota files laid out in a scratch folder, and the
 * affinity mask of the running thread. The quota cases build a small /proc and /sys tree and pass
 * its root to cgroup_cpu_limit(), so their results do not depend on the machine. The affinity case
 * works on the real thread, so it has to save the mask first and put it back at the end.
 */
#include <gtest/gtest.h>

#include <sched.h>

#include <cstdlib>
#include <map>
#include <optional>
#include <string>

#include "TempFiles.hpp"
#include "base/UsableCpus.hpp"

namespace fuzzytune {
namespace {

using testing::TempDir;
using testing::write_file;

// A tree of /proc/self and cgroup files under a scratch folder: path -> content.
void lay(const TempDir& dir, const std::map<std::string, std::string>& files) {
    // Each key starts with a slash and is appended to the scratch root; its parent folders must
    // exist before the file can be written.
    for (const auto& [path, text] : files) {
        const std::string full = dir.path() + path;
        std::system(("mkdir -p " + testing::quote(full.substr(0, full.find_last_of('/')))).c_str());
        write_file(full, text);
    }
}

const char* const kMountsV2 = "30 25 0:26 / /sys/fs/cgroup rw,nosuid - cgroup2 cgroup2 rw\n";
// The cpu line has an optional field, shared:9, before the lone dash and the others have none, so
// the file system type has no fixed column.
const char* const kMountsV1 =
    "36 27 0:32 / /sys/fs/cgroup rw,relatime - tmpfs tmpfs rw,mode=755\n"
    "37 36 0:33 / /sys/fs/cgroup/cpu,cpuacct rw,relatime shared:9 - cgroup cgroup rw,cpu,cpuacct\n"
    "38 36 0:34 / /sys/fs/cgroup/cpuset rw,relatime - cgroup cgroup rw,cpuset\n";

TEST(UsableCpus, CgroupQuotaInWholeCpusRoundedUp) {
    struct Case {
        const char* what;
        std::map<std::string, std::string> files;
        // Quota divided by period, rounded up: 250000 / 100000 = 2.5 gives 3. Empty means no
        // limit, which is distinct from any count.
        std::optional<int> cpus;
    };
    const Case cases[] = {
        {"v2, 1.5 CPUs on the own group",
         {{"/proc/self/cgroup", "0::/job\n"}, {"/proc/self/mountinfo", kMountsV2},
          {"/sys/fs/cgroup/job/cpu.max", "150000 100000\n"}},
         2},
        {"v2, no limit anywhere",
         {{"/proc/self/cgroup", "0::/job\n"}, {"/proc/self/mountinfo", kMountsV2},
          {"/sys/fs/cgroup/job/cpu.max", "max 100000\n"}, {"/sys/fs/cgroup/cpu.max", "max 100000\n"}},
         std::nullopt},
        {"v2, the smaller quota of a group above",
         {{"/proc/self/cgroup", "0::/a/b\n"}, {"/proc/self/mountinfo", kMountsV2},
          {"/sys/fs/cgroup/a/b/cpu.max", "800000 100000\n"}, {"/sys/fs/cgroup/a/cpu.max", "300000 100000\n"}},
         3},
        {"v2, a quota below one CPU counts as one",
         {{"/proc/self/cgroup", "0::/\n"}, {"/proc/self/mountinfo", kMountsV2},
          {"/sys/fs/cgroup/cpu.max", "20000 100000\n"}},
         1},
        {"v1, cpu and cpuacct mounted together",
         {{"/proc/self/cgroup", "4:cpuset:/\n3:cpu,cpuacct:/svc\n0::/\n"}, {"/proc/self/mountinfo", kMountsV1},
          {"/sys/fs/cgroup/cpu,cpuacct/svc/cpu.cfs_quota_us", "250000\n"},
          {"/sys/fs/cgroup/cpu,cpuacct/svc/cpu.cfs_period_us", "100000\n"}},
         3},
        {"v1, quota -1: none",
         {{"/proc/self/cgroup", "3:cpu,cpuacct:/\n"}, {"/proc/self/mountinfo", kMountsV1},
          {"/sys/fs/cgroup/cpu,cpuacct/cpu.cfs_quota_us", "-1\n"},
          {"/sys/fs/cgroup/cpu,cpuacct/cpu.cfs_period_us", "100000\n"}},
         std::nullopt},
        {"v1, the group's own folder mounted as the hierarchy's root (a container)",
         {{"/proc/self/cgroup", "3:cpu,cpuacct:/docker/abc\n"},
          {"/proc/self/mountinfo",
           "37 36 0:33 /docker/abc /sys/fs/cgroup/cpu rw - cgroup cgroup rw,cpu,cpuacct\n"},
          {"/sys/fs/cgroup/cpu/cpu.cfs_quota_us", "400000\n"}, {"/sys/fs/cgroup/cpu/cpu.cfs_period_us", "100000\n"}},
         4},
        {"no cgroup files at all", {}, std::nullopt},
    };
    for (const Case& c : cases) {
        // A new folder for each case keeps one case's files out of the next; the last case needs a
        // tree with none.
        const TempDir dir;
        lay(dir, c.files);
        EXPECT_EQ(cgroup_cpu_limit(dir.path()), c.cpus) << c.what;
    }
}

TEST(UsableCpus, FollowsTheAffinityMask) {
    cpu_set_t before;
    ASSERT_EQ(sched_getaffinity(0, sizeof(before), &before), 0);
    const int all = usable_cpus();
    EXPECT_GE(all, 1);
    // Only an upper bound, so a count below the mask's passes too.
    EXPECT_LE(all, CPU_COUNT(&before));
    int first = 0;
    // CPU 0 may lie outside the mask: with CPUs 2 and 3 allowed, this stops at 2.
    while (!CPU_ISSET(first, &before)) {
        ++first;
    }
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(first, &one);
    ASSERT_EQ(sched_setaffinity(0, sizeof(one), &one), 0);
    EXPECT_EQ(usable_cpus(), 1);
    // Without this, later tests in the process would stay pinned to one CPU. The count must then
    // return to its first value, so a remembered result would fail.
    ASSERT_EQ(sched_setaffinity(0, sizeof(before), &before), 0);
    EXPECT_EQ(usable_cpus(), all);
}

}  // namespace
}  // namespace fuzzytune
