#include "tuner/PopulationStore.hpp"

#include <unistd.h>

#include <new>
#include <string>

#include "io/Failure.hpp"

namespace fuzzytune {

namespace {
// What a run keeps per row: the row itself, its place in the ranking order, its cost copy
// there, and half a selection wheel entry.
constexpr double kBytesPerRow = sizeof(ParameterSet) + sizeof(int) + sizeof(double) + sizeof(double) / 2;

double physical_memory_bytes() {
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long page_size = ::sysconf(_SC_PAGESIZE);
    return pages > 0 && page_size > 0 ? static_cast<double>(pages) * static_cast<double>(page_size) : 0;
}

std::string gigabytes(double bytes) {
    return std::to_string(static_cast<long long>(bytes / 1e9 + 0.5)) + " GB";
}
}  // namespace

PopulationStore::PopulationStore(int rows) : size_(rows) {
    // Refuse what cannot fit in memory at all: where the system overcommits, the allocation
    // would succeed and the run would only fail, or swap for hours, once the rows are drawn.
    const double needed = kBytesPerRow * rows;
    const double available = physical_memory_bytes();
    if (available > 0 && needed > available) {
        throw Failure(kExitIo, "pop_size " + std::to_string(rows) + " needs about " + gigabytes(needed) +
                                   " of memory, more than the " + gigabytes(available) +
                                   " this machine has");
    }
    // Zeroed, so that a checkpoint taken before the first generation holds defined bytes.
    rows_.reset(new (std::nothrow) ParameterSet[static_cast<std::size_t>(rows)]());
    if (!rows_) {
        throw Failure(kExitIo, "cannot allocate the population store: " + std::to_string(rows) +
                                   " rows of " + std::to_string(sizeof(ParameterSet)) + " bytes");
    }
}

}  // namespace fuzzytune
