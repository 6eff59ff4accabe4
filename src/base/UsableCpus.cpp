/*
 * Takes the CPU count from the scheduler's affinity mask and lowers it to the tightest cgroup
 * quota found. The quota search reads the process's groups from /proc/self/cgroup, finds each
 * one's mount in /proc/self/mountinfo, and walks from the group's folder up to the mount point. A
 * file that can't be opened or holds no positive number counts as no limit, so the affinity count
 * then stands. Nothing is cached: each call reads the files again.
 */
#include "base/UsableCpus.hpp"

#include <sched.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

namespace fuzzytune {

namespace {
// An empty file gives an empty string; only one that can't be opened gives nullopt.
std::optional<std::string> read_text(const std::string& path) {
    std::ifstream in(path);
    if (!in) {
        return std::nullopt;
    }
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> words(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> all;
    for (std::string word; in >> word;) {
        all.push_back(word);
    }
    return all;
}

// Compares whole items, so "cpu" is found in "cpu,cpuacct" but not in "cpuset".
bool has_option(const std::string& list, const std::string& option) {
    std::istringstream in(list);
    for (std::string item; std::getline(in, item, ',');) {
        if (item == option) {
            return true;
        }
    }
    return false;
}

// CPUs a quota of `quota` microseconds every `period` allows, rounded up; none for no limit.
std::optional<int> cpus_of(double quota, double period) {
    // Negated tests also turn away NaN, and v1's quota of -1, which means unlimited.
    if (!(quota > 0) || !(period > 0)) {
        return std::nullopt;
    }
    // 150000 / 100000 = 1.5 gives 2. The cap is applied before the cast, since converting a double
    // beyond int's range is undefined.
    const double cpus = std::ceil(quota / period);
    return cpus < 1 ? 1 : cpus > 1e6 ? 1000000 : static_cast<int>(cpus);
}

std::optional<int> quota_v2(const std::string& folder) {
    const auto text = read_text(folder + "/cpu.max");
    if (!text) {
        return std::nullopt;
    }
    const std::vector<std::string> fields = words(*text);
    // The file holds quota and period, as in "150000 100000"; "max" as the quota means no limit.
    if (fields.size() != 2 || fields[0] == "max") {
        return std::nullopt;
    }
    return cpus_of(std::atof(fields[0].c_str()), std::atof(fields[1].c_str()));
}

std::optional<int> quota_v1(const std::string& folder) {
    const auto quota = read_text(folder + "/cpu.cfs_quota_us");
    const auto period = read_text(folder + "/cpu.cfs_period_us");
    if (!quota || !period) {
        return std::nullopt;
    }
    return cpus_of(std::atof(quota->c_str()), std::atof(period->c_str()));
}

// A mount of a cgroup hierarchy: where it is, and which group its root is.
struct Hierarchy {
    std::string root;
    std::string mount_point;
};

// The hierarchy that holds the CPU controller, v1 or v2, from /proc/self/mountinfo.
std::optional<Hierarchy> cpu_hierarchy(const std::string& mountinfo, bool v2) {
    std::istringstream in(mountinfo);
    for (std::string line; std::getline(in, line);) {
        const std::vector<std::string> f = words(line);
        std::size_t dash = 0;
        // The number of optional fields before the "-" varies, so the type and the options are
        // found relative to it, while root and mount point stay at 3 and 4. For v1 the options
        // three past the dash name the controllers.
        while (dash < f.size() && f[dash] != "-") {
            ++dash;
        }
        if (dash < 5 || dash + 1 >= f.size()) {
            continue;
        }
        const std::string& type = f[dash + 1];
        const bool fits =
            v2 ? type == "cgroup2" : type == "cgroup" && dash + 3 < f.size() && has_option(f[dash + 3], "cpu");
        if (fits) {
            return Hierarchy{f[3], f[4]};
        }
    }
    return std::nullopt;
}

// The smallest quota on the way from `group` up to the hierarchy's root.
std::optional<int> smallest_quota(const std::string& root, const Hierarchy& h, std::string group, bool v2) {
    // The mount may show only a subtree: with root "/a", group "/a/b" lies at "/b" below the mount
    // point.
    if (h.root != "/" && group.compare(0, h.root.size(), h.root) == 0) {
        group = group.substr(h.root.size());
    }
    std::optional<int> least;
    // A parent's quota binds its children too, so "/a/b" is followed by "/a" and then "/", the
    // mount point itself.
    for (;;) {
        const std::string folder = root + h.mount_point + (group == "/" ? "" : group);
        const std::optional<int> here = v2 ? quota_v2(folder) : quota_v1(folder);
        if (here && (!least || *here < *least)) {
            least = here;
        }
        const std::size_t slash = group.find_last_of('/');
        if (group.empty() || group == "/" || slash == std::string::npos) {
            return least;
        }
        group = slash == 0 ? "/" : group.substr(0, slash);
    }
}
}  // namespace

std::optional<int> cgroup_cpu_limit(const std::string& root) {
    const auto groups = read_text(root + "/proc/self/cgroup");
    const auto mountinfo = read_text(root + "/proc/self/mountinfo");
    if (!groups || !mountinfo) {
        return std::nullopt;
    }
    std::optional<int> least;
    std::istringstream in(*groups);
    for (std::string line; std::getline(in, line);) {
        // hierarchy-id:controllers:path; v2's line is "0::path".
        const std::size_t first = line.find(':');
        const std::size_t second = first == std::string::npos ? first : line.find(':', first + 1);
        if (second == std::string::npos) {
            continue;
        }
        const std::string controllers = line.substr(first + 1, second - first - 1);
        // v1 and v2 lines can occur together, so the least quota over all of them is kept.
        const bool v2 = line.compare(0, first, "0") == 0 && controllers.empty();
        if (!v2 && !has_option(controllers, "cpu")) {
            continue;
        }
        const std::optional<Hierarchy> h = cpu_hierarchy(*mountinfo, v2);
        if (!h) {
            continue;
        }
        const std::optional<int> quota = smallest_quota(root, *h, line.substr(second + 1), v2);
        if (quota && (!least || *quota < *least)) {
            least = quota;
        }
    }
    return least;
}

int usable_cpus() {
    int cpus = 0;
    cpu_set_t mask;
    CPU_ZERO(&mask);
    if (sched_getaffinity(0, sizeof(mask), &mask) == 0) {
        cpus = CPU_COUNT(&mask);
    }
    if (cpus <= 0) {
        // More CPUs than the mask holds, or no answer: the CPUs online.
        cpus = std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
    }
    // The quota can only lower the count, and cpus_of never gives less than 1, so the result stays
    // at least 1.
    if (const std::optional<int> limit = cgroup_cpu_limit(); limit && *limit < cpus) {
        cpus = *limit;
    }
    return cpus;
}

}  // namespace fuzzytune
