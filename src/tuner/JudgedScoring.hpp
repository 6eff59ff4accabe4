#pragma once

// The Scorer's state for scoring with requirements; only the scorer's sources include this.

#include <atomic>
#include <vector>

#include "plant/ScenarioMetrics.hpp"
#include "tuner/Scorer.hpp"

namespace fuzzytune {

// The metrics of the current block's (row, scenario) pairs, pair i being row first + i /
// per_row under scenario i % per_row, and what each part and the rows' standings work with.
struct Scorer::JudgedBlock {
    long per_row = 0;
    std::vector<ScenarioMetrics> metrics;
    std::vector<std::vector<double>> rooms;  // one a part: its lanes' records
    long longest = 0;                        // the most steps of a scenario
    std::vector<double> scores;              // a row's scenario scores
    std::vector<double> scratch;             // the aggregate's and the statistics' room
    std::atomic<long> simulated{0};          // steps
};

}  // namespace fuzzytune
