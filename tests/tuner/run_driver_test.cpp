/*
 * Puts a table of cases through run_generations and checks how each run ended, how many
 * generations it did and what the sink was told. The costs come from a fixed list, 5 down to 1, so
 * the generation at which a target is met is known beforehand. The run adds one cost at a time and
 * asks the driver's callback whether to go on. A stop can come from the stop query, the sink or a
 * stopping rule; SIGTERM from the query and SIGPIPE from the sink tell the first two apart.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <memory>
#include <optional>
#include <vector>

#include "tuner/RunDriver.hpp"

namespace fuzzytune {
namespace {

// A run of its own, as a new method would be: each generation's best cost from a list.
class ListedRun : public Run {
public:
    ListedRun(int generations, std::vector<double> costs) : costs_(std::move(costs)) {
        settings_.pop_size = 4;
        settings_.iteration = generations;
        // The slots before the cost slot repeat seven values that climb from -1 to 1 in thirds: i
        // = 6 gives -1 + 6 / 3.0 = 1, and i = 7 is back at -1.
        for (int i = 0; i < kCostSlot; ++i) {
            row_[i] = -1.0 + i % 7 / 3.0;
        }
    }

    void start(std::uint32_t seed, Scorer&) override {
        seed_ = seed;
        started_ = true;
    }
    void set_start_row(const ParameterSet&) override {}
    void evolve(Scorer&, const GenerationFinished& finished) override {
        ++evolve_calls;
        // The condition is asked after the body, so a call does at least one generation. The
        // driver therefore has to leave evolve alone when nothing remains to be done, which
        // evolve_calls brings to light. A generation beyond the list makes at() throw.
        do {
            best_costs_.push_back(costs_.at(best_costs_.size()));
        } while (finished());
    }
    SavedRun saved() const override { return {}; }
    // The number of restored costs also picks the next one: after 5 and 4 comes 3. The seed is
    // left as it was.
    void restore(const SavedRun& saved) override {
        best_costs_ = saved.best_costs;
        started_ = true;
    }
    const Settings& settings() const override { return settings_; }
    bool started() const override { return started_; }
    std::uint32_t seed() const override { return seed_; }
    const std::vector<double>& best_costs() const override { return best_costs_; }
    const ParameterSet& best() const override { return row_; }
    const ParameterSet& second() const override { return row_; }
    long long evaluations() const override { return 0; }
    long long rows_per_generation() const override { return settings_.pop_size; }

    int evolve_calls = 0;

private:
    Settings settings_{};
    std::vector<double> costs_;
    std::vector<double> best_costs_;
    ParameterSet row_{};
    std::uint32_t seed_ = 0;
    bool started_ = false;
};

// Counts what the driver hands it; asks to stop after generation `stop_after` (counting from 1).
struct CountingSink : GenerationSink {
    // These point at the test's locals, because the sink itself belongs to the Sinks list.
    std::vector<int>* generations;
    int* taken_up;
    int* ended;
    int stop_after;
    CountingSink(std::vector<int>* g, int* t, int* e, int stop) : generations(g), taken_up(t), ended(e), stop_after(stop) {}
    void generation_done(const GenerationRecord& record) override { generations->push_back(record.generation); }
    void take_up(const GenerationRecord&) override { ++*taken_up; }
    void run_ended(const RunEnd&) override { ++*ended; }
    // Goes by the generations reported to this sink; a take-up does not count. With stop_after 3
    // the answer is 0 after two records and SIGPIPE from the third on.
    int stop_requested() const override {
        return stop_after > 0 && static_cast<int>(generations->size()) >= stop_after ? SIGPIPE : 0;
    }
};

TEST(RunDriver, EndsARunOfItsOwnAsEveryRunEnds) {
    struct Case {
        const char* what;
        int resumed_after;       // generations already done, or -1 for a new run
        int sink_stops_after;    // 0: never
        int signal_after;        // the stop query's signal from this many generations on; -1: never
        StoppingRules rules;
        EndReason reason;
        int signal;
        int done;
        int evolve_calls;
    };
    // The cases at the fifth generation fix the precedence: a signal still counts as a signal, but
    // a target met there gives way to finished.
    const Case cases[] = {
        {"every generation", -1, 0, -1, {}, EndReason::finished, 0, 5, 1},
        {"a signal between generations", -1, 0, 2, {}, EndReason::signal, SIGTERM, 2, 1},
        {"a signal before the first", -1, 0, 0, {}, EndReason::signal, SIGTERM, 0, 0},
        {"a signal after the last", -1, 0, 5, {}, EndReason::signal, SIGTERM, 5, 1},
        {"a sink's request", -1, 3, -1, {}, EndReason::signal, SIGPIPE, 3, 1},
        {"a target met", -1, 0, -1, {{}, 3.0, {}}, EndReason::rule, 0, 3, 1},
        {"a target met at the last", -1, 0, -1, {{}, 1.0, {}}, EndReason::finished, 0, 5, 1},
        {"taken up, then the rest", 2, 0, -1, {}, EndReason::finished, 0, 5, 1},
        {"taken up when all were done", 5, 0, -1, {}, EndReason::finished, 0, 5, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<double> costs{5, 4, 3, 2, 1};
        ListedRun run(5, costs);
        if (c.resumed_after >= 0) {
            SavedRun saved;
            saved.best_costs.assign(costs.begin(), costs.begin() + c.resumed_after);
            run.restore(saved);
        }
        std::vector<int> generations;
        int taken_up = 0;
        int ended = 0;
        Sinks sinks;
        sinks.push_back(std::make_unique<CountingSink>(&generations, &taken_up, &ended, c.sink_stops_after));
        Scorer scorer(1, 1, stderr);
        const StopQuery stop = [&] {
            return c.signal_after >= 0 && run.generations_done() >= c.signal_after ? SIGTERM : 0;
        };
        const RunOutcome outcome = run_generations(run, 9, scorer, sinks, c.rules, stop);
        EXPECT_EQ(outcome.reason, c.reason);
        EXPECT_EQ(outcome.stop_signal, c.signal);
        EXPECT_EQ(outcome.generations_done, c.done);
        EXPECT_EQ(outcome.rule.has_value(), c.reason == EndReason::rule);
        EXPECT_EQ(run.evolve_calls, c.evolve_calls);
        EXPECT_EQ(ended, 1);
        EXPECT_EQ(taken_up, c.resumed_after > 0 ? 1 : 0);
        // Records number generations from 0: a run resumed after 2 reports 2, 3 and 4, and one
        // resumed after 5 reports none.
        const int first = c.resumed_after > 0 ? c.resumed_after : 0;
        ASSERT_EQ(static_cast<int>(generations.size()), c.done - first);
        for (std::size_t i = 0; i < generations.size(); ++i) {
            EXPECT_EQ(generations[i], first + static_cast<int>(i));
        }
        // Seed 9 can reach the run only through start, so 0 on a resumed run shows that the driver
        // did not start it afresh.
        EXPECT_EQ(run.seed(), c.resumed_after >= 0 ? 0u : 9u);
    }
}

}  // namespace
}  // namespace fuzzytune
