/*
 * Keeps one terminal line up to date while generations finish. generation_done measures the time
 * since construction, fills a ProgressState and redraws over the old line; format_progress turns
 * that state into text. drawn_ records whether a line is on the screen, so clear erases it once,
 * be it called from run_ended or the destructor.
 */
#include "io/console/ProgressLine.hpp"

#include <cmath>

namespace fuzzytune {

namespace {
// Carriage return, then the line, then "erase to the end of the line" for a shorter redraw.
constexpr const char* kEraseToEnd = "\x1b[K";
constexpr auto kRedrawInterval = std::chrono::milliseconds(100);
}  // namespace

std::string format_duration(double seconds) {
    if (!std::isfinite(seconds) || seconds < 0) {
        return "?";
    }
    // Rounding comes before the split, so 59.6 gives "1:00" and not "0:60"; 3725 gives "1:02:05".
    const long long total = std::llround(seconds);
    char text[48];
    if (total >= 3600) {
        std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", total / 3600, total / 60 % 60, total % 60);
    } else {
        std::snprintf(text, sizeof text, "%lld:%02lld", total / 60, total % 60);
    }
    return text;
}

std::string format_progress(const ProgressState& s) {
    // The pace comes from the generations timed here, not from all those done: a run resumed at
    // 100 that stands at 120 of 200 after 10 s has 10 / 20 * 80 = 40 s left. With none timed the
    // result is NAN, shown as "?".
    const double left = s.generations_timed > 0 ? s.elapsed_seconds / s.generations_timed *
                                                      (s.generations_total - s.generations_done)
                                                : NAN;
    char text[160];
    std::snprintf(text, sizeof text, "generation %d/%d  best %f  %.0f sims/s  elapsed %s  left %s",
                  s.generations_done, s.generations_total, s.best_cost,
                  std::isfinite(s.simulations_per_second) ? s.simulations_per_second : 0.0,
                  format_duration(s.elapsed_seconds).c_str(), format_duration(left).c_str());
    return text;
}

ProgressLine::ProgressLine(std::FILE* terminal, int generations_total, long long simulations_per_generation)
    : terminal_(terminal),
      generations_total_(generations_total),
      simulations_per_generation_(simulations_per_generation),
      started_(Clock::now()) {}

void ProgressLine::generation_done(const GenerationRecord& record) {
    const auto now = Clock::now();
    const int done = record.generation + 1;
    // Counted before the early return, so generations that draw nothing still enter the pace and
    // the rate.
    ++timed_;
    // last_drawn_ means nothing until a line has been drawn, hence the test of drawn_ first.
    if (drawn_ && now - last_drawn_ < kRedrawInterval && done != generations_total_) {
        return;
    }
    const double elapsed = std::chrono::duration<double>(now - started_).count();
    ProgressState state;
    state.generations_done = done;
    state.generations_total = generations_total_;
    state.best_cost = record.best_costs.back();
    state.generations_timed = timed_;
    state.elapsed_seconds = elapsed;
    state.simulations_per_second =
        elapsed > 0 ? static_cast<double>(simulations_per_generation_) * timed_ / elapsed : 0.0;
    std::fprintf(terminal_, "\r%s%s", format_progress(state).c_str(), kEraseToEnd);
    std::fflush(terminal_);
    last_drawn_ = now;
    drawn_ = true;
}

void ProgressLine::run_ended(const RunEnd&) { clear(); }

void ProgressLine::clear() {
    if (drawn_) {
        std::fprintf(terminal_, "\r%s", kEraseToEnd);
        std::fflush(terminal_);
        drawn_ = false;
    }
}

}  // namespace fuzzytune
