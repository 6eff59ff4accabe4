#include "search/SerialLibrary.hpp"

#include <tbb/global_control.h>

namespace fuzzytune {

void keep_library_serial() {
    // Never destroyed: the library would start its pool as the limit goes, even at exit.
    static const auto* const limit = new tbb::global_control(tbb::global_control::max_allowed_parallelism, 1);
    static_cast<void>(limit);
}

}  // namespace fuzzytune
