#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tuner/Settings.hpp"
#include "tuner/StoppingRules.hpp"

namespace fuzzytune {

// One finished run as a sweep sees it.
struct RunSummary {
    std::string version;     // the program's
    std::string setting;     // the run's settings as they read on a command line, without the seed
    std::string method;      // NAME[:key=value,...]
    // How the rows were scored beyond the nominal run, as options read (such as
    // "--scenarios robust:300:7 --settle-weight 5"); empty for the nominal run alone.
    std::string scoring;
    std::string scenarios;   // the scenario set as given; empty for the nominal run alone
    Settings settings;
    StoppingRules stopping;
    std::uint32_t seed = 0;
    int generations_run = 0;
    std::string stopped_by;  // "finished", a stopping rule as given, or a signal's name
    std::optional<double> final_cost;  // none before the first generation
    long long evaluations = 0;
    double wall_seconds = 0;
    int threads = 0;
    // The best row on the nominal run: "settled", "fell" or "not settled", with the settling
    // or falling time; none before the first generation.
    std::optional<std::string> nominal;
    std::optional<double> nominal_time;
    // Tuned to requirements: how many, and how many the best row meets over the set.
    std::optional<long> requirements;
    std::optional<long> requirements_met;
    // A multi-objective run: its front's size and final hypervolume, with the reference point.
    std::optional<long> front_size;
    std::optional<double> hypervolume;
    std::vector<double> reference;
};

// The summary as one JSON object on one line, ending in a line break.
[[nodiscard]] std::string summary_line(const RunSummary& summary);

// What a comparison reads of one summary line.
struct SummaryEntry {
    std::string setting;
    std::string stopped_by;
    std::uint32_t seed = 0;
    std::optional<double> final_cost;
    bool fell = false;  // its best row fell on the nominal run (best_nominal, where recorded)
};

// Every line of a summary file. Throws Failure (exit status 2) naming `path` and the line
// number for a line that is not such an object; a last line without its line break (a run
// still writing) is left out.
[[nodiscard]] std::vector<SummaryEntry> parse_summary(const std::string& text, const std::string& path);

}  // namespace fuzzytune
