#pragma once

#include <string>

#include "fuzzy/ParameterSet.hpp"

namespace fuzzytune {

// What one generation's console block shows.
struct GenerationReport {
    int generation;
    const ParameterSet* best;  // row 0 after ranking
    double best_rerun;         // row 0 simulated again
    double second_rerun;       // row 1 simulated again
    double second_stored;      // row 1's stored cost
};

// The console block of one generation, from the blank line that opens it to the two line
// breaks that close it.
std::string format_report(const GenerationReport& report);

}  // namespace fuzzytune
