#pragma once

#include <string>
#include <vector>

#include "io/summary/RunSummary.hpp"

namespace fuzzytune {

// The final costs of one setting's runs, ascending, with their spread.
struct SettingCosts {
    std::string setting;
    std::vector<double> costs;  // ascending
    std::vector<bool> fell;     // beside each cost: its best row fell on the nominal run
    double lower_quartile = 0;
    double median = 0;
    double upper_quartile = 0;
};

struct Comparison {
    std::vector<SettingCosts> settings;  // in the order each first appears in the summary
    int left_out = 0;  // runs stopped by a signal or before their first generation
    int repeats = 0;   // runs compared whose setting and seed an earlier run compared has too
};

// The summary's runs grouped by setting. A run stopped by a signal did not do what its setting
// asked, and one without a final cost has nothing to compare: both are left out and counted.
[[nodiscard]] Comparison compare_runs(const std::vector<SummaryEntry>& entries);

// The comparison as a text table, one setting a line after a heading.
[[nodiscard]] std::string comparison_table(const Comparison& comparison);

}  // namespace fuzzytune
