/*
 * Runs a set of scenarios under one controller by letting the threads draw work from a shared
 * counter. The scenarios are prepared once, then each part of the job runs the pair simulation
 * with the same object as its feed and its record sink.
 */
#include "plant/EachScenario.hpp"

#include <atomic>

#include "plant/LaneSimulation.hpp"
#include "plant/PairSimulation.hpp"

namespace fuzzytune {

void in_one_part(const std::function<void(int part, int parts)>& job) { job(0, 1); }

namespace {
// The scenarios one at a time to whichever thread asks (their lengths differ), as pairs of the
// one row, each record handed to the visit on the thread that ran it.
class ScenarioVisits final : public PairFeed, public PairRecord {
public:
    ScenarioVisits(std::size_t count, const std::function<void(std::size_t, const StepRecord&)>& visit)
        : count_(count), visit_(visit) {}

    bool next(Pair& pair) override {
        // The atomic add gives each caller a different index, so no scenario runs twice; relaxed
        // order suffices because the counter publishes no other data. With 3 scenarios, calls get
        // 0, 1, 2, then 3 or more, which ends the feed.
        const std::size_t i = next_.fetch_add(1, std::memory_order_relaxed);
        if (i >= count_) {
            return false;
        }
        pair = Pair{0, static_cast<int>(i)};
        return true;
    }
    void finished(const Pair&, double, bool) override {}
    bool dropped(int) const override { return false; }
    void ended(const Pair& pair, const double* angle, const double* force, long steps) override {
        visit_(static_cast<std::size_t>(pair.scenario), StepRecord{angle, force, steps});
    }

private:
    std::size_t count_;
    const std::function<void(std::size_t, const StepRecord&)>& visit_;
    std::atomic<std::size_t> next_{0};
};
}  // namespace

void for_each_scenario(const ParameterSet& row, const std::vector<Scenario>& scenarios,
                       const std::function<void(std::size_t i, const StepRecord& record)>& visit,
                       const InParts& in_parts, ControllerKind kind) {
    const std::vector<PreparedScenario> prepared = prepare_scenarios(scenarios);
    const long longest = longest_scenario(prepared.data(), prepared.size());
    ScenarioVisits visits(scenarios.size(), visit);
    // The part numbers are ignored because the counter divides the work. Capturing locals by
    // reference relies on in_parts returning only after every part is done.
    in_parts([&](int, int) {
        // Local to the job, so threads never share this buffer.
        std::vector<double> room;
        record_pairs(&row, prepared.data(), longest, visits, visits, room, kDefaultLanes, chosen_kernel(), kind);
    });
}

}  // namespace fuzzytune
