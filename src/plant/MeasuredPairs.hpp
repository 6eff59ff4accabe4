#pragma once

#include <atomic>

#include "plant/PairSimulation.hpp"
#include "plant/ScenarioMetrics.hpp"

namespace fuzzytune {

// The pairs of a block for record_pairs: pair i (i < count) is row i / per_row under scenario
// i % per_row, handed out one at a time to whichever thread asks (their lengths differ), and
// its record measured into metrics[i] on the thread that ran it. May be shared by threads.
class MeasuredPairs final : public PairFeed, public PairRecord {
public:
    MeasuredPairs(long count, long per_row, ScenarioMetrics* metrics, double band)
        : count_(count), per_row_(per_row), metrics_(metrics), band_(band) {}

    bool next(Pair& pair) override;
    void finished(const Pair&, double, bool) override {}
    bool dropped(int) const override { return false; }
    void ended(const Pair& pair, const double* angle, const double* force, long steps) override;

private:
    long count_;
    long per_row_;
    ScenarioMetrics* metrics_;
    double band_;
    std::atomic<long> next_{0};
};

}  // namespace fuzzytune
