#include "tuner/StoppingRules.hpp"

#include <cstdio>
#include <cstdlib>

namespace fuzzytune {

namespace {
std::string shortest(double value) {
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%.17g", value);
    // The shortest text that reads back as the same value.
    for (int digits = 1; digits < 17; ++digits) {
        char candidate[40];
        std::snprintf(candidate, sizeof candidate, "%.*g", digits, value);
        if (std::strtod(candidate, nullptr) == value) {
            return candidate;
        }
    }
    return buffer;
}
}  // namespace

std::optional<std::string> rule_met(const StoppingRules& rules, const std::vector<double>& best_costs,
                                    double elapsed_seconds) {
    if (best_costs.empty()) {
        return std::nullopt;
    }
    const std::size_t g = best_costs.size() - 1;
    if (rules.target && best_costs[g] <= *rules.target) {
        return "--target " + shortest(*rules.target);
    }
    if (rules.stall && g >= static_cast<std::size_t>(*rules.stall) &&
        !(best_costs[g] < best_costs[g - static_cast<std::size_t>(*rules.stall)])) {
        return "--stall " + std::to_string(*rules.stall);
    }
    if (rules.time_limit && elapsed_seconds >= *rules.time_limit) {
        return "--time-limit " + shortest(*rules.time_limit);
    }
    return std::nullopt;
}

}  // namespace fuzzytune
