#pragma once

#include "fuzzy/ControllerStructure.hpp"
#include "fuzzy/ParameterSet.hpp"
#include "plant/ScenarioObjective.hpp"

namespace fuzzytune {

// A share of a block that a peer scores: rows (a copy of the caller's, indexed from 0), and
// for a block of pairs the pairs begin ... end - 1 of those rows, pair i being row
// i / scenarios under scenario i % scenarios.
struct PeerShare {
    const ParameterSet* rows = nullptr;
    int row_count = 0;
    bool pairs = false;
    long pair_begin = 0;
    long pair_end = 0;
    double stop_at = 0;
};

// What a peer gives back: without an objective the share's rows' costs; with one the share's
// pairs' scores and, per row, whether it was proven not to come below the stop.
struct PeerResult {
    double* costs = nullptr;   // row_count values, or pair_end - pair_begin scores
    unsigned char* dropped = nullptr;  // pairs: row_count flags, 1 for a dropped row
};

// Other processes that score shares of the blocks of one scorer, each as that scorer would
// (the same threads asked and lanes), so that the costs are those of the calling process alone.
class ScoringPeers {
public:
    // The peers beside the calling process.
    virtual int count() const = 0;
    // Sets up every peer's scorer: `threads` asked (0: one per CPU of its machine), `lanes`.
    virtual void start(int threads, int lanes) = 0;
    // From now on shares are scored over `objective` (null: the nominal run), for blocks of up
    // to `rows` rows.
    virtual void set_objective(const ScenarioObjective* objective, int rows) = 0;
    // From now on the rows of shares are controllers of structure `kind`.
    virtual void set_kind(ControllerKind kind) = 0;
    // Hands `share` to peer 1 ... count() without waiting for it.
    virtual void send(int peer, const PeerShare& share) = 0;
    // Waits for peer's result of the share last sent to it; returns its simulation steps.
    virtual long receive(int peer, const PeerShare& share, const PeerResult& result) = 0;

protected:
    ~ScoringPeers() = default;
};

}  // namespace fuzzytune
