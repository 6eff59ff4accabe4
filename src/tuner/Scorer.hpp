#pragma once

#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

#include "plant/LaneSimulation.hpp"
#include "plant/PairSimulation.hpp"
#include "plant/ScenarioObjective.hpp"
#include "tuner/PopulationStore.hpp"
#include "tuner/ScoringPeers.hpp"
#include "tuner/WorkerTeam.hpp"

namespace fuzzytune {

// Writes slot 21 of rows first ... last - 1 with their simulated cost. A cost depends only on
// its row's breakpoints, so rows are scored in parallel and the result is the same for every
// thread count. Each thread simulates `lanes` rows side by side, taking rows one at a time from
// the block. A block of n rows is shared by at most ceil(n / lanes) threads, so that every
// thread it wakes but one has a row for each of its lanes; a block of at most `lanes` rows stays
// on the calling thread. A block that leaves threads without work that way gets half the lanes
// a thread (16 to 8, a step nearly as cheap a lane) and up to twice the threads, where the
// machine is calm and has them. Worker threads start when a block first needs them; when the system
// lets fewer start, the rest of the run uses those, after one warning on `err`.
//
// With an objective the cost is the objective's aggregate over its scenarios instead, and the
// lanes run over (row, scenario) pairs, handed out row by row, so that even one row's
// scenarios are shared among the threads, by the same rule with n the block's pairs. An
// objective with requirements also gives each row its standing against them
// (PopulationStore::standing): its pairs are then simulated and measured as an assessment
// does, one a thread at a time, and no stop applies; so does one with objectives, which gives
// each row their values (PopulationStore::objectives) too.
//
// With peers (spread), other processes score contiguous shares of each block the same way;
// a block with requirements stays on this process.
class Scorer final : private TeamWork {
public:
    // threads 0: threads_for(0)
    explicit Scorer(int threads, int lanes = kDefaultLanes, std::FILE* err = nullptr);
    ~Scorer();
    Scorer(const Scorer&) = delete;
    Scorer& operator=(const Scorer&) = delete;

    // A simulation whose running cost reaches `stop_at` stops there and keeps that sum as its
    // cost (see simulate_rows). Returns the number of simulation steps done.
    // With an objective a stop applies where the aggregate allows an exact one (mean and max):
    // a row that can no longer cost less than `stop_at` gets +infinity instead of its cost,
    // whether its simulations were cut short or not, so that the stored value is the same on
    // every thread count.
    long score(PopulationStore& pop, int first, int last, double stop_at = kNoStop);

    // The same while the block is still being written: begin() sets the workers going on rows
    // first ... last - 1, each of which they take only once publish() has passed it; finish()
    // publishes the rest, scores with the calling thread too and waits for the block. Between
    // begin() and finish() the caller may write unpublished rows and read the breakpoints of
    // any row, but must not touch a published row's cost or write it again.
    void begin(PopulationStore& pop, int first, int last, double stop_at = kNoStop);
    void publish(int end) {
        // A lane-full at a time: each store makes every waiting worker's core fetch it again.
        if (end - published_here_ >= lanes_) {
            published_here_ = end;
            published_.store(end, std::memory_order_release);
        }
    }
    long finish();

    // From now on rows are scored over `objective`'s scenarios (null: the nominal run). The
    // objective must outlive the scorer's use of it. Allocates what its blocks need up to
    // `rows` rows at a time, so that scoring such a block allocates nothing.
    void set_objective(const ScenarioObjective* objective, int rows = 1);
    const ScenarioObjective* objective() const { return objective_; }

    // The structure kind of every row scored from now on (the breakpoints unless set).
    void set_kind(ControllerKind kind);
    ControllerKind kind() const { return kind_; }

    // Runs job(part, parts) for part = 0 ... parts - 1, one part a thread at once (the calling
    // thread takes part 0), and returns when every part is done. parts is the number of threads
    // started so far, 1 until a block has needed workers. For work whose result does not depend
    // on which thread does which part.
    void run_parts(const std::function<void(int, int)>& job);
    // The same in at most `parts` parts, starting the threads they need (at most threads()).
    void run_parts(const std::function<void(int, int)>& job, int parts);

    // One row's cost as score gives it, without a stop; the row is not changed.
    double score_row(const ParameterSet& row);
    int threads() const { return team_.threads(); }
    // The threads a scorer asked for `asked` starts at most: `asked`, or for 0 one per CPU the
    // process may use (its affinity mask and CPU quota).
    static int threads_for(int asked);
    // Wall time spent scoring so far (score(), or begin() to finish()), for measuring the
    // serial work around it.
    double seconds_scoring() const { return seconds_scoring_; }

    // The threads a block of `units` rows or pairs is shared by at `lanes()` lanes a thread.
    int parts_for(long units) const;

    // From now on every block is cut into as many contiguous shares of rows (or of pairs, with
    // an objective) as there are processes: this one scores the first, `peers` the others, and
    // the costs come together as if this process had scored them all. Null: this process alone.
    // The peers must outlive the scorer's use of them.
    void spread(ScoringPeers* peers);
    // A peer's side: scores `share` of the rows in pop (its first share.row_count rows) and
    // writes `result`; returns the simulation steps.
    long score_share(PopulationStore& pop, const PeerShare& share, const PeerResult& result);

private:
    struct PairBlock;
    class BlockPairs;
    struct JudgedBlock;

    // Part `part` of the current round: a share of the block's rows or pairs, or of job_.
    long run(int part, int parts) override;
    // The threads for a block of `units`, and the lanes each runs (round_lanes_).
    int plan(long units);
    long score_pairs(PopulationStore& pop, int first, int last, double stop_at);
    // Scoring with requirements or objectives, pair by pair as an assessment (JudgedScoring.cpp).
    bool judged() const {
        return objective_ != nullptr && (!objective_->requirements.empty() || !objective_->objectives.empty());
    }
    long score_judged(PopulationStore& pop, int first, int last);
    void prepare_judged(int rows);
    // Sets up the block of pairs of `rows` rows from `first` for a stop at `stop_at`.
    void prepare_pairs(int first, int rows, double stop_at);
    // Scores pairs begin ... end - 1 of the current block of pairs on this process's threads.
    long share_pairs(ParameterSet* rows, long begin, long end);
    long spread_pairs(PopulationStore& pop, int first, double stop_at);
    // Rows first ... last - 1 on this process's threads.
    long score_rows_here(PopulationStore& pop, int first, int last, double stop_at);
    long spread_rows(PopulationStore& pop, int first, int last, double stop_at);
    void reserve_pairs(int rows);
    // Runs the current block of pairs on the threads, or on the calling one when small.
    long share(ParameterSet* rows, long units, bool pairs);

    int asked_threads_;
    ControllerKind kind_ = ControllerKind::breakpoints;
    int lanes_;
    int round_lanes_;  // the lanes a thread runs in the current round
    WorkerTeam team_;
    double seconds_scoring_ = 0;
    std::chrono::steady_clock::time_point began_;
    bool shared_ = false;  // the current block is shared with the workers
    PopulationStore* pop_ = nullptr;

    // The current block, read by every thread between two rounds.
    ParameterSet* rows_ = nullptr;
    int end_ = 0;
    double stop_at_ = kNoStop;
    int first_ = 0;
    // On lines of their own: the workers take rows from next_ while the caller publishes.
    alignas(64) std::atomic<int> next_{0};
    alignas(64) std::atomic<int> published_{0};
    int published_here_ = 0;  // the caller's last store to published_
    bool pair_round_ = false;  // the current block is one of pairs
    const std::function<void(int, int)>* job_ = nullptr;  // the current round runs this instead

    // Scoring over scenarios.
    const ScenarioObjective* objective_ = nullptr;
    std::vector<PreparedScenario> scenarios_;
    std::unique_ptr<PairBlock> pairs_;  // the current block of pairs; null without objective
    std::unique_ptr<JudgedBlock> judged_;  // with requirements: the metrics of a block
    std::unique_ptr<PopulationStore> single_;  // score_row's row

    // The other processes, and what their results of one block come back in.
    ScoringPeers* peers_ = nullptr;
    std::vector<PeerShare> shares_;
    std::vector<double> peer_costs_;
    std::vector<unsigned char> peer_dropped_;
};

}  // namespace fuzzytune
