#pragma once

#include <optional>
#include <string>

namespace fuzzytune {

// How many CPUs this process may run on at once: the CPUs of its affinity mask, fewer when its
// control group's CPU quota (cgroup v2 cpu.max, v1 cpu.cfs_quota_us / cpu.cfs_period_us, on
// its own group or any above it) allows less, a quota of q CPUs counting as ceil(q). At least 1.
int usable_cpus();

// The quota alone, in whole CPUs rounded up; none where no group sets one. `root` is put before
// every path read (/proc/self/cgroup, /proc/self/mountinfo and the groups' files), so that a
// test can give a tree of its own; the process's own is "".
std::optional<int> cgroup_cpu_limit(const std::string& root = "");

}  // namespace fuzzytune
