#pragma once

#include <cstdint>
#include <string>

#include "fuzzy/ParameterSet.hpp"
#include "tuner/Settings.hpp"

namespace fuzzytune {

// What a checkpoint may hold beyond its layout: only what a run can leave behind. The reader
// refuses anything else, and the writer checks the same before it writes, so that no
// checkpoint is ever written that could not be read back. Each function returns what is
// wrong, or an empty string.

// The header: settings a run accepts, no more finished generations than the run has, a
// folder short enough to hold the log; for the genetic algorithm one row per member of the
// population and a mutation step of 1 or -1 (it starts at -1 and changes sign with every
// mutant), for a library method (`search`) no rows.
std::string checkpoint_header_fault(const Settings& settings, bool search, std::uint64_t generations,
                                    std::uint64_t folder_length, std::uint64_t rows, double mutation_step);

// The method text is an argument of --method, which the system passes in at most 128 KiB;
// the training text holds at most a million scenarios written out, well within 1 GiB.
constexpr std::uint64_t kMaxCheckpointMethodText = 128u << 10;
constexpr std::uint64_t kMaxCheckpointTrainingText = 1u << 30;
std::string checkpoint_text_fault(std::uint64_t method_length, std::uint64_t training_length);

// The folder is opened as a C string: a NUL byte would make it another path.
std::string checkpoint_folder_fault(const std::string& folder);

// A cost is a sum of absolute values: not below 0, though it may be infinite or not a number.
std::string checkpoint_cost_fault(double cost);

// A row's breakpoints are finite (drawn from bounded ranges, moved by bounded steps); its cost
// is a cost.
std::string checkpoint_row_fault(const ParameterSet& row);

}  // namespace fuzzytune
