#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace fuzzytune {

struct Options {
    std::optional<std::uint32_t> seed;  // the calendar time when absent
    std::string trace_path = "D:/x1.txt";
    bool trace_given = false;  // --trace was on the command line
    int threads = 0;  // 0: one per hardware thread
    std::string picture_path;  // empty: no picture
    std::string best_path;      // empty: the best row is not saved as a controller document
    std::string evaluate_path;  // not empty: evaluate this controller instead of tuning
    std::string export_c_path;  // empty: no C export
    std::string checkpoint_path;  // empty: no checkpoints (a resumed run keeps its file)
    double checkpoint_every = 10.0;  // seconds between checkpoints; 0: after every generation
    std::string resume_path;  // empty: a new run from the dialogue
    bool help = false;
    bool version = false;

    // Answers to the prompts; a given one is not asked for.
    std::optional<std::int32_t> population;
    std::optional<std::int32_t> mutants;
    std::optional<std::int32_t> immigrants;
    std::optional<std::int32_t> generations;  // also a resumed run's new total
    std::optional<std::string> folder;

    // Stopping rules, checked after every generation.
    std::optional<int> stall;           // generations without a lower best cost
    std::optional<double> target;       // a best cost at most this
    std::optional<double> time_limit;   // seconds of wall time

    bool quiet = false;              // only the final generation's block
    std::optional<bool> progress;    // forced on or off; otherwise by the terminals
};

// Throws Failure (exit status 2) for an unknown option or a missing or malformed value.
Options parse_command_line(const std::vector<std::string>& args);

extern const char* const kUsage;
extern const char* const kVersion;

}  // namespace fuzzytune
