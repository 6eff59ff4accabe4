#include "plant/EachScenario.hpp"

#include <atomic>

namespace fuzzytune {

void in_one_part(const std::function<void(int part, int parts)>& job) { job(0, 1); }

void for_each_scenario(const PreparedController& controller, const std::vector<Scenario>& scenarios,
                       const std::function<void(std::size_t i, const ScenarioSteps& steps)>& visit,
                       const InParts& in_parts) {
    // One scenario at a time to whichever thread asks: their lengths differ.
    std::atomic<std::size_t> next{0};
    in_parts([&](int, int) {
        ScenarioSteps steps;
        for (std::size_t i; (i = next.fetch_add(1, std::memory_order_relaxed)) < scenarios.size();) {
            simulate_scenario(controller, scenarios[i], steps);
            visit(i, steps);
        }
    });
}

}  // namespace fuzzytune
