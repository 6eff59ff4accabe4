#pragma once

namespace fuzzytune {

// From the first call to the end of the process, the optimiser library runs its parallel
// loops on the calling thread and starts no thread of its own. Those loops only check a
// batch's points and costs, which takes microseconds; the scoring is the scorer's, on the
// threads --threads allows.
void keep_library_serial();

}  // namespace fuzzytune
