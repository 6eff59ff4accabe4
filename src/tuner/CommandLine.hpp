#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace fuzzytune {

struct Options {
    std::optional<std::uint32_t> seed;  // the calendar time when absent
    std::string trace_path = "D:/x1.txt";
    int threads = 0;  // 0: one per hardware thread
    std::string plot_path;  // empty: no picture
    std::string checkpoint_path;  // empty: no checkpoints (a resumed run keeps its file)
    double checkpoint_every = 10.0;  // seconds between checkpoints; 0: after every generation
    std::string resume_path;  // empty: a new run from the dialogue
    std::optional<std::int32_t> generations;  // a resumed run's new total of generations
    bool help = false;
    bool version = false;
};

// Throws Failure (exit status 2) for an unknown option or a missing or malformed value.
Options parse_command_line(const std::vector<std::string>& args);

extern const char* const kUsage;
extern const char* const kVersion;

}  // namespace fuzzytune
