/*
 * Decides whether the parts of a checkpoint could have come from a run, and words the first fault
 * found so that it can follow a prefix such as "is damaged: ". The functions keep no state and
 * touch no file. The reader calls them on what it has loaded and the writer on what it is about to
 * save, so a rule changed here changes both sides at once.
 */
#include "io/checkpoint/CheckpointContent.hpp"

#include <climits>
#include <cmath>

#include "base/ShortestFormat.hpp"
#include "tuner/SettingsFault.hpp"

namespace fuzzytune {

namespace {
// The shortest text that reads back as `value`; "nan" whatever the sign of a NaN.
std::string number_text(double value) { return std::isnan(value) ? "nan" : format_shortest(value); }
}  // namespace

std::string checkpoint_header_fault(const Settings& settings, bool search, std::uint64_t generations,
                                    std::uint64_t folder_length, std::uint64_t rows, double mutation_step) {
    const std::string settings_refused = settings_fault(settings);
    if (!settings_refused.empty()) {
        return "its settings are refused: " + settings_refused;
    }
    // With pop_size 100, the genetic algorithm must have exactly 100 rows and a library method
    // exactly 0; 99 rows are refused in either case.
    if (rows != (search ? 0 : static_cast<std::uint64_t>(settings.pop_size))) {
        return "it holds " + std::to_string(rows) + " rows for pop_size " +
               std::to_string(settings.pop_size);
    }
    if (settings.iteration < 0) {
        // Read from 32 bits: a count of 2^31 or more, which no run takes.
        return "its run has " + std::to_string(static_cast<std::uint32_t>(settings.iteration)) +
               " generations, more than a run takes (" + std::to_string(INT_MAX) + ")";
    }
    // The cast keeps the value, since a negative count has already returned above.
    const std::uint64_t total = static_cast<std::uint64_t>(settings.iteration);
    if (generations > total) {
        return "it holds " + std::to_string(generations) + " finished generations of a run of " +
               std::to_string(total);
    }
    // PATH_MAX counts the terminating NUL, so the longest folder accepted has PATH_MAX - 1 bytes.
    if (folder_length >= PATH_MAX) {
        return "its folder is " + std::to_string(folder_length) +
               " bytes long, too long for any path of the log";
    }
    // A NaN differs from both values and is refused too. For a library method the step is not
    // looked at.
    if (!search && mutation_step != 1.0 && mutation_step != -1.0) {
        return "its mutation step is " + number_text(mutation_step) + ", not 1 or -1";
    }
    return "";
}

std::string checkpoint_text_fault(std::uint64_t method_length, std::uint64_t training_length) {
    if (method_length > kMaxCheckpointMethodText) {
        return "its method text is " + std::to_string(method_length) + " bytes long, more than --method takes (" +
               std::to_string(kMaxCheckpointMethodText) + ")";
    }
    if (training_length > kMaxCheckpointTrainingText) {
        return "its training text is " + std::to_string(training_length) + " bytes long, more than a run writes (" +
               std::to_string(kMaxCheckpointTrainingText) + ")";
    }
    return "";
}

std::string checkpoint_folder_fault(const std::string& folder) {
    if (folder.find('\0') != std::string::npos) {
        return "its folder holds a NUL byte";
    }
    return "";
}

std::string checkpoint_cost_fault(double cost) {
    // NaN compares false here and so passes, as do positive infinity and -0.0; negative infinity
    // is refused.
    if (cost < 0) {
        return number_text(cost) + ", below 0";
    }
    return "";
}

std::string checkpoint_row_fault(const ParameterSet& row) {
    for (int k = 0; k < kBreakpointCount; ++k) {
        if (!std::isfinite(row[static_cast<std::size_t>(k)])) {
            return "breakpoint " + std::to_string(k) + " is " + number_text(row[static_cast<std::size_t>(k)]) +
                   ", not a finite number";
        }
    }
    const std::string cost = checkpoint_cost_fault(row[kCostSlot]);
    return cost.empty() ? "" : "cost " + cost;
}

}  // namespace fuzzytune
