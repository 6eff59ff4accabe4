#include "tuner/PopulationStore.hpp"

#include <new>
#include <string>

#include "base/Failure.hpp"

namespace fuzzytune {

PopulationStore::PopulationStore(int rows) : size_(rows) {
    // Zeroed, so that a checkpoint taken before the first generation holds defined bytes.
    rows_.reset(new (std::nothrow) ParameterSet[static_cast<std::size_t>(rows)]());
    if (!rows_) {
        throw Failure(kExitIo, "cannot allocate the population store: " + std::to_string(rows) +
                                   " rows of " + std::to_string(sizeof(ParameterSet)) + " bytes");
    }
}

}  // namespace fuzzytune
