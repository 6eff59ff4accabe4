#pragma once

#include <optional>
#include <string>
#include <vector>

namespace fuzzytune {

// Rules that end a run early, checked after every finished generation.
struct StoppingRules {
    std::optional<int> stall;          // g's best cost not lower than g - stall's
    std::optional<double> target;      // a best cost at most this
    std::optional<double> time_limit;  // this many seconds since the run started

    bool any() const { return stall || target || time_limit; }
};

// The rule that stops the run now, as its option reads ("--stall 50"), or nothing.
// `best_costs` holds every finished generation's best cost, the latest last.
std::optional<std::string> rule_met(const StoppingRules& rules, const std::vector<double>& best_costs,
                                    double elapsed_seconds);

}  // namespace fuzzytune
