#include "tuner/PopulationStore.hpp"

#include <new>
#include <string>

#include "tuner/Failure.hpp"

namespace fuzzytune {

PopulationStore::PopulationStore(int rows) : size_(rows) {
    const std::size_t bytes = static_cast<std::size_t>(rows) * sizeof(ParameterSet);
    rows_.reset(new (std::nothrow) ParameterSet[static_cast<std::size_t>(rows)]);
    if (!rows_) {
        throw Failure(kExitIo, "cannot allocate the population store: " + std::to_string(rows) +
                                   " rows need " + std::to_string(bytes) + " bytes");
    }
}

}  // namespace fuzzytune
