#include "plant/Assessment.hpp"

#include <atomic>

#include "plant/LaneSimulation.hpp"
#include "plant/PairSimulation.hpp"

namespace fuzzytune {

namespace {
// The scenarios one at a time to whichever thread asks (their lengths differ), as pairs of the
// one row; each pair measured on the thread that ran it, into its scenario's metrics.
class ScenarioPairs final : public PairFeed, public PairRecord {
public:
    ScenarioPairs(Assessment& assessment, long count) : assessment_(assessment), count_(count) {}

    bool next(Pair& pair) override {
        const long i = next_.fetch_add(1, std::memory_order_relaxed);
        if (i >= count_) {
            return false;
        }
        pair = Pair{0, static_cast<int>(i)};
        return true;
    }
    void finished(const Pair&, double, bool) override {}
    bool dropped(int) const override { return false; }

    void ended(const Pair& pair, const double* angle, const double* force, long steps) override {
        assessment_.metrics[static_cast<std::size_t>(pair.scenario)] = measure(angle, force, steps, assessment_.band);
    }

private:
    Assessment& assessment_;
    long count_;
    std::atomic<long> next_{0};
};
}  // namespace

Assessment assess(const ParameterSet& row, const std::vector<Scenario>& scenarios, double band,
                  const InParts& in_parts) {
    Assessment a;
    a.band = band;
    a.metrics.resize(scenarios.size());
    const std::vector<PreparedScenario> prepared = prepare_scenarios(scenarios);
    ScenarioPairs pairs(a, static_cast<long>(scenarios.size()));
    const long longest = longest_scenario(prepared.data(), prepared.size());
    in_parts([&](int, int) {
        std::vector<double> room;
        record_pairs(&row, prepared.data(), longest, pairs, pairs, room, kDefaultLanes);
    });
    a.summary = summarize(a.metrics);
    return a;
}

}  // namespace fuzzytune
