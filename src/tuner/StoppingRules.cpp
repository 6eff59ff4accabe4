#include "tuner/StoppingRules.hpp"

#include <charconv>

namespace fuzzytune {

namespace {
// The shortest text that reads back as the same value, as the option could have been typed.
std::string shortest(double value) {
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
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
