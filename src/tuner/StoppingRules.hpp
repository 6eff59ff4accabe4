#pragma once

#include <optional>
#include <vector>

namespace fuzzytune {

// Rules that end a run early, checked after every finished generation.
struct StoppingRules {
    std::optional<int> stall;          // g's best cost not lower than g - stall's
    std::optional<double> target;      // a best cost at most this
    std::optional<double> time_limit;  // this many seconds since the run started
    bool until_met = false;            // a best row that meets every requirement

    bool any() const { return stall || target || time_limit || until_met; }
};

// Which rule of a StoppingRules ended a run.
enum class StopRule { stall, target, time_limit, until_met };

// The rule that stops the run now, or nothing; with several met, the first in the order
// requirements met, target, stall, time limit. `best_costs` holds every finished generation's
// best cost, the latest last; `best_meets` says whether the latest best row meets every
// requirement.
[[nodiscard]] std::optional<StopRule> rule_met(const StoppingRules& rules, const std::vector<double>& best_costs,
                                               double elapsed_seconds, bool best_meets = false);

}  // namespace fuzzytune
