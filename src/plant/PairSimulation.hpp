#pragma once

#include <cstdint>
#include <limits>
#include <vector>

#include "base/KernelChoice.hpp"
#include "fuzzy/ControllerStructure.hpp"
#include "fuzzy/ParameterSet.hpp"
#include "plant/PendulumStep.hpp"
#include "plant/Scenario.hpp"
#include "plant/ScenarioScore.hpp"

namespace fuzzytune {

// A scenario as the lane kernel runs it: its constants and start worked out once.
struct PreparedScenario {
    PlantConstants plant;
    double start_angle = 0;
    double start_rate = 0;
    double start_force = kStartingForce;
    long steps = kSteps;
    long residual_from = 0;  // the first step (from 0) of the final stretch the residual covers
    double noise = 0;
    std::uint64_t noise_seed = 1;
    double limit = 0;  // +infinity without a force limit: the clamp then changes nothing
};

// `scenario` must be one that scenario_problem accepts.
PreparedScenario prepare_scenario(const Scenario& scenario);
std::vector<PreparedScenario> prepare_scenarios(const std::vector<Scenario>& scenarios);

// One simulation of the kernel: a row under one scenario.
struct Pair {
    int row;
    int scenario;
};

// Hands out the pairs to simulate and takes their scores. May be shared by threads.
class PairFeed {
public:
    // The next pair, false when none is left.
    virtual bool next(Pair& pair) = 0;
    // A pair's score when `whole`; otherwise the pair was cut short and `score` is its running
    // cost, no larger than its score would have been.
    virtual void finished(const Pair& pair, double score, bool whole) = 0;
    // Whether the pair's row no longer needs its scores: its pairs then end at once.
    virtual bool dropped(int row) const = 0;

protected:
    ~PairFeed() = default;
};

// Running cost at which a pair is cut short, and how often (in steps) a lane asks whether its
// row was dropped; NaN never cuts a pair, and 0 never asks.
struct PairStop {
    double cost = std::numeric_limits<double>::quiet_NaN();
    int every = 0;
};

// Simulates the pairs `feed` hands out, `lanes` (one of kLaneCounts) at a time, each lane
// doing for its pair exactly what simulate_scenario and measure do, so that every score is
// scenario_score of the pair's metrics bit for bit. Returns the number of steps simulated.
// `kernel` (available on this processor) changes only the speed. Every row is a controller of
// structure kind `kind`.
long simulate_pairs(const ParameterSet* rows, const PreparedScenario* scenarios, const ScoreWeights& weights,
                    PairFeed& feed, int lanes, const PairStop& stop = {}, Kernel kernel = chosen_kernel(),
                    ControllerKind kind = ControllerKind::breakpoints);

// Takes each pair's record once the pair has run to its end: its angle and force after steps
// 1 ... steps, as simulate_scenario records them bit for bit. May be shared by threads.
class PairRecord {
public:
    virtual void ended(const Pair& pair, const double* angle, const double* force, long steps) = 0;

protected:
    ~PairRecord() = default;
};

// Simulates the pairs `feed` hands out as simulate_pairs does, each to its end (feed.dropped
// and feed.finished are not asked), and hands each pair's record to `record`; `longest` is at
// least the steps of every scenario fed. The records are kept in `room`, grown to what `lanes`
// pairs need: room kept from one call to the next is allocated once. Lanes: 16, or 1 for
// fewer. Returns the number of steps simulated. Every row is a controller of structure kind
// `kind`.
long record_pairs(const ParameterSet* rows, const PreparedScenario* scenarios, long longest, PairFeed& feed,
                  PairRecord& record, std::vector<double>& room, int lanes, Kernel kernel = chosen_kernel(),
                  ControllerKind kind = ControllerKind::breakpoints);

// The most steps of any of `count` scenarios.
long longest_scenario(const PreparedScenario* scenarios, std::size_t count);

}  // namespace fuzzytune
