#pragma once

#include <chrono>
#include <cstdio>
#include <string>

#include "tuner/GenerationSink.hpp"

namespace fuzzytune {

// What the progress line shows after a finished generation.
struct ProgressState {
    int generations_done = 0;
    int generations_total = 0;
    int generations_timed = 0;  // finished since the clock started (a resumed run began later)
    double best_cost = 0;
    double simulations_per_second = 0;
    double elapsed_seconds = 0;
};

// One line without line break, such as
// "generation 120/2000  best 12.345678  8300 sims/s  elapsed 0:14  left 3:40".
// The time left assumes the remaining generations go as fast as the finished ones did.
[[nodiscard]] std::string format_progress(const ProgressState& state);

// "m:ss", or "h:mm:ss" from an hour on; "?" for a time that is not known.
[[nodiscard]] std::string format_duration(double seconds);

// Draws the progress line on a terminal's stderr, over itself, at most ten times a second
// and for the last generation, and clears it when the run ends. Failed writes are ignored:
// the line is only for watching.
class ProgressLine : public GenerationSink {
public:
    // `simulations_per_generation`: the rows a generation scores and re-runs, times the
    // scenarios each is simulated on.
    ProgressLine(std::FILE* terminal, int generations_total, long long simulations_per_generation);
    // Clears the line also when the run ends by a failure, before its message is printed.
    ~ProgressLine() override { clear(); }
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

    void generation_done(const GenerationRecord& record) override;
    void run_ended(const RunEnd& end) override;

private:
    void clear();

    using Clock = std::chrono::steady_clock;

    std::FILE* terminal_;
    int generations_total_;
    long long simulations_per_generation_;
    Clock::time_point started_;
    Clock::time_point last_drawn_;
    int timed_ = 0;
    bool drawn_ = false;
};

}  // namespace fuzzytune
