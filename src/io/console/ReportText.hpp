#pragma once

#include <string>

#include "fuzzy/ControllerStructures.hpp"
#include "tuner/GenerationSink.hpp"

namespace fuzzytune {

// The console block of one generation, from the blank line that opens it to the two line
// breaks that close it. A structure other than the breakpoints has its parameters listed by
// name instead of the three groups.
[[nodiscard]] std::string format_report(const GenerationRecord& record,
                                        const ControllerStructure& structure = default_structure());

}  // namespace fuzzytune
