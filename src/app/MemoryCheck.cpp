#include "app/MemoryCheck.hpp"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include "fuzzy/ParameterSet.hpp"
#include "base/Failure.hpp"
#include "search/MethodMemory.hpp"
#include "tuner/Ranking.hpp"

namespace fuzzytune {

namespace {
// MemAvailable + SwapFree from /proc/meminfo, or a negative value.
double system_available_bytes() {
    std::FILE* info = std::fopen("/proc/meminfo", "re");
    if (info == nullptr) {
        return -1;
    }
    double available = -1;
    double swap_free = 0;
    char line[256];
    while (std::fgets(line, sizeof line, info) != nullptr) {
        unsigned long long kilobytes = 0;
        if (std::sscanf(line, "MemAvailable: %llu kB", &kilobytes) == 1) {
            available = static_cast<double>(kilobytes) * 1024;
        } else if (std::sscanf(line, "SwapFree: %llu kB", &kilobytes) == 1) {
            swap_free = static_cast<double>(kilobytes) * 1024;
        }
    }
    std::fclose(info);
    return available < 0 ? -1 : available + swap_free;
}

// The first number in a file, or a negative value ("max" included).
double number_in(const char* path) {
    std::FILE* file = std::fopen(path, "re");
    if (file == nullptr) {
        return -1;
    }
    unsigned long long value = 0;
    const bool read = std::fscanf(file, "%llu", &value) == 1;
    std::fclose(file);
    return read ? static_cast<double>(value) : -1;
}

// What the control group's memory limit leaves (cgroup v2, else v1), or a negative value when
// there is none to be seen.
double control_group_left_bytes() {
    for (const auto& [limit_file, usage_file] :
         {std::pair{"/sys/fs/cgroup/memory.max", "/sys/fs/cgroup/memory.current"},
          std::pair{"/sys/fs/cgroup/memory/memory.limit_in_bytes", "/sys/fs/cgroup/memory/memory.usage_in_bytes"}}) {
        const double limit = number_in(limit_file);
        if (limit >= 0 && limit < 1e18) {  // an unlimited v1 group shows a number near 2^63
            return std::max(0.0, limit - std::max(0.0, number_in(usage_file)));
        }
    }
    return -1;
}

double physical_memory_bytes() {
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long page_size = ::sysconf(_SC_PAGESIZE);
    return pages > 0 && page_size > 0 ? static_cast<double>(pages) * static_cast<double>(page_size) : -1;
}

// What the address-space limit leaves beside what the process maps already, or a negative
// value when there is no limit.
double address_space_left_bytes() {
    struct rlimit limit {};
    if (::getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) {
        return -1;
    }
    double mapped = 0;
    if (std::FILE* statm = std::fopen("/proc/self/statm", "re")) {
        unsigned long long pages = 0;
        if (std::fscanf(statm, "%llu", &pages) == 1) {
            mapped = static_cast<double>(pages) * static_cast<double>(::sysconf(_SC_PAGESIZE));
        }
        std::fclose(statm);
    }
    return std::max(0.0, static_cast<double>(limit.rlim_cur) - mapped);
}

std::string amount(double bytes) {
    if (bytes >= 1e9) {
        return std::to_string(static_cast<long long>(bytes / 1e9 + 0.5)) + " GB";
    }
    return std::to_string(static_cast<long long>(bytes / 1e6 + 0.5)) + " MB";
}
}  // namespace

double memory_obtainable_bytes() {
    double obtainable = system_available_bytes();
    if (obtainable < 0) {
        obtainable = physical_memory_bytes();
    }
    for (const double limit : {control_group_left_bytes(), address_space_left_bytes()}) {
        if (limit >= 0 && (obtainable < 0 || limit < obtainable)) {
            obtainable = limit;
        }
    }
    return obtainable;
}

double run_memory_bytes(const Settings& settings, long scenarios) {
    // Per row: the row and half a selection wheel entry; and the ranking's scratch.
    constexpr double kBytesPerRow = sizeof(ParameterSet) + sizeof(double) / 2.0;
    // Per scenario: its description, prepared once, and a score for every row of a block.
    constexpr double kBytesPerScenario = 256;
    return kBytesPerRow * std::max(0, settings.pop_size) + rank_scratch_bytes(settings.pop_size) +
           static_cast<double>(sizeof(double)) * std::max(0, settings.iteration) +
           static_cast<double>(scenarios) * (kBytesPerScenario + sizeof(double) * std::max(0, settings.pop_size));
}

double run_memory_bytes(const Settings& settings, long scenarios, const MethodChoice& method) {
    if (method.is_ga()) {
        return run_memory_bytes(settings, scenarios);
    }
    // The library's population instead of the rows, ranking and wheel; the best costs and
    // the scenarios' part as for the GA.
    return method_memory_bytes(method, settings) + run_memory_bytes(Settings{0, 0, 0, settings.iteration}, scenarios) +
           static_cast<double>(scenarios) * sizeof(double) * std::max(0, settings.pop_size);
}

void check_run_memory(const Settings& settings, long scenarios, const MethodChoice& method) {
    const double needed = run_memory_bytes(settings, scenarios, method);
    const double obtainable = memory_obtainable_bytes();
    if (obtainable >= 0 && needed > obtainable) {
        throw Failure(kExitIo, "pop_size " + std::to_string(settings.pop_size) + " needs about " + amount(needed) +
                                   " of memory with iteration " + std::to_string(settings.iteration) +
                                   (scenarios > 0 ? " and " + std::to_string(scenarios) + " scenarios" : "") +
                                   ", more than the " + amount(obtainable) + " this process can get");
    }
}

}  // namespace fuzzytune
