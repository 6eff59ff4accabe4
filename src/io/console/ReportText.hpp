#pragma once

#include <string>

#include "tuner/GenerationSink.hpp"

namespace fuzzytune {

// The console block of one generation, from the blank line that opens it to the two line
// breaks that close it.
[[nodiscard]] std::string format_report(const GenerationRecord& record);

}  // namespace fuzzytune
