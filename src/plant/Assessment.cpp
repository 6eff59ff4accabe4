#include "plant/Assessment.hpp"

#include "plant/LaneSimulation.hpp"
#include "plant/MeasuredPairs.hpp"
#include "plant/PairSimulation.hpp"

namespace fuzzytune {

Assessment assess(const ParameterSet& row, const std::vector<Scenario>& scenarios, double band,
                  const InParts& in_parts) {
    Assessment a;
    a.band = band;
    a.metrics.resize(scenarios.size());
    const std::vector<PreparedScenario> prepared = prepare_scenarios(scenarios);
    const long count = static_cast<long>(scenarios.size());
    MeasuredPairs pairs(count, count, a.metrics.data(), band);
    const long longest = longest_scenario(prepared.data(), prepared.size());
    in_parts([&](int, int) {
        std::vector<double> room;
        record_pairs(&row, prepared.data(), longest, pairs, pairs, room, kDefaultLanes);
    });
    a.summary = summarize(a.metrics);
    return a;
}

}  // namespace fuzzytune
