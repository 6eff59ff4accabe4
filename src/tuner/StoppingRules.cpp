/*
 * Decides from its arguments alone and keeps no state between calls, so the caller passes the
 * whole cost history each time.
 */
#include "tuner/StoppingRules.hpp"

#include <cstddef>

namespace fuzzytune {

std::optional<StopRule> rule_met(const StoppingRules& rules, const std::vector<double>& best_costs,
                                 double elapsed_seconds, bool best_meets) {
    if (best_costs.empty()) {
        return std::nullopt;
    }
    if (rules.until_met && best_meets) {
        return StopRule::until_met;
    }
    const std::size_t g = best_costs.size() - 1;
    if (rules.target && best_costs[g] <= *rules.target) {
        return StopRule::target;
    }
    // With stall 3 the first comparison comes at g = 3, cost 3 against cost 0; before that the
    // size check keeps the unsigned index from wrapping. An equal cost counts as stalled.
    if (rules.stall && g >= static_cast<std::size_t>(*rules.stall) &&
        !(best_costs[g] < best_costs[g - static_cast<std::size_t>(*rules.stall)])) {
        return StopRule::stall;
    }
    if (rules.time_limit && elapsed_seconds >= *rules.time_limit) {
        return StopRule::time_limit;
    }
    return std::nullopt;
}

}  // namespace fuzzytune
