/*
 * Gives rows of a population their costs by simulating them, shared among the threads of a team
 * and, once spread() has set them, among peers. begin() notes the block and may start the team on
 * plain rows before all are written; finish() releases the rest and chooses the path: judged
 * scoring, pairs of a row and a scenario, rows spread over peers, the round already running, or
 * the calling thread alone. Team threads enter through run(), which reads the round from members,
 * so these are set before team_.start and one round ends before the next begins.
 */
#include "tuner/Scorer.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <thread>

#include "base/UsableCpus.hpp"
#include "tuner/JudgedScoring.hpp"

namespace fuzzytune {

namespace {
inline void cpu_relax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

// The rows of the current block, one at a time to whichever lane of whichever thread asks,
// each once it is published. The wait is short: rows are written far faster than simulated.
class SharedFeed final : public RowFeed {
public:
    SharedFeed(std::atomic<int>& next, const std::atomic<int>& published, int end)
        : next_(next), published_(published), end_(end) {}
    int next() override {
        // Relaxed order is enough to hand out distinct row numbers; seeing the row's contents
        // depends on the acquire load below.
        const int row = next_.fetch_add(1, std::memory_order_relaxed);
        if (row >= end_) {
            return -1;
        }
        // The acquire load pairs with the release store in finish(), so parameters written before
        // publishing are visible once the loop ends. After 64 spins the thread yields, which lets
        // a writer waiting for the same CPU go on.
        for (int spins = 0; row >= published_.load(std::memory_order_acquire); ++spins) {
            if (spins < 64) {
                cpu_relax();
            } else {
                std::this_thread::yield();
            }
        }
        return row;
    }

private:
    std::atomic<int>& next_;
    const std::atomic<int>& published_;
    int end_;
};
}  // namespace

// The current block of (row, scenario) pairs, pair i being row first + i / per_row under
// scenario i % per_row.
struct Scorer::PairBlock {
    int first = 0;
    int rows = 0;
    int per_row = 0;
    long count = 0;
    // May run past count, since a feed that finds no pair left has advanced it too.
    std::atomic<long> next{0};
    // Room for `capacity` rows.
    int capacity = 0;
    // Indexed by pair number, so a row's scores lie together in scenario order whatever order they
    // were finished in.
    std::vector<double> scores;
    std::unique_ptr<std::atomic<double>[]> sums;  // mean: the running sum of a row's scores
    std::unique_ptr<std::atomic<bool>[]> dropped;
    std::vector<double> scratch;
    // The stop: a row whose aggregate is proven not below `threshold` is dropped.
    bool stopping = false;
    double threshold = kNoStop;
    double bound = kNoStop;  // mean: what the sum of a row's scores must reach
    PairStop stop;
    AggregateKind kind = AggregateKind::mean;
};

// The pairs of the current block to whichever lane of whichever thread asks. With a stop, a
// finished pair may prove that its row cannot come below the threshold: for max, a score not
// below it; for mean, a sum of the row's scores so far (in whatever order they came) that
// reaches N T (1 + 1e-6). The margin covers the rounding of a sum of at most 10^6
// non-negative terms in any order against their sum in scenario order, and scores only grow
// with the steps, so a cut-short pair's running cost counts as a lower bound.
class Scorer::BlockPairs final : public PairFeed {
public:
    explicit BlockPairs(PairBlock& block) : b_(block) {}

    bool next(Pair& pair) override {
        for (;;) {
            const long i = b_.next.fetch_add(1, std::memory_order_relaxed);
            if (i >= b_.count) {
                return false;
            }
            // With first 10 and per_row 4, pair 9 is r = 2, so population row 12, under scenario
            // 1.
            const int r = static_cast<int>(i / b_.per_row);
            // A skipped pair leaves an old value in scores, so a dropped row must not be
            // aggregated.
            if (b_.stopping && b_.dropped[r].load(std::memory_order_relaxed)) {
                continue;
            }
            pair = Pair{b_.first + r, static_cast<int>(i % b_.per_row)};
            return true;
        }
    }

    void finished(const Pair& pair, double score, bool whole) override {
        const int r = pair.row - b_.first;
        b_.scores[static_cast<std::size_t>(r) * static_cast<std::size_t>(b_.per_row) +
                  static_cast<std::size_t>(pair.scenario)] = score;
        if (!b_.stopping) {
            return;
        }
        // A pair that did not run to its end has only a partial score, so its row cannot be
        // aggregated any more.
        bool drop = !whole;
        if (b_.kind == AggregateKind::max) {
            // Written as a negated less-than so that a not-a-number score drops the row too.
            drop = drop || !(score < b_.threshold);
        } else {
            std::atomic<double>& sum = b_.sums[r];
            double seen = sum.load(std::memory_order_relaxed);
            // A failed exchange reloads seen with the current sum, so no other thread's score is
            // lost. After the loop seen + score is the sum including this pair, and the pair that
            // brings it to the bound is the one that notices.
            while (!sum.compare_exchange_weak(seen, seen + score, std::memory_order_relaxed)) {
            }
            drop = drop || !(seen + score < b_.bound);
        }
        if (drop) {
            b_.dropped[r].store(true, std::memory_order_relaxed);
        }
    }

    bool dropped(int row) const override { return b_.dropped[row - b_.first].load(std::memory_order_relaxed); }

private:
    PairBlock& b_;
};

int Scorer::threads_for(int asked) { return asked > 0 ? asked : usable_cpus(); }

Scorer::Scorer(int threads, int lanes, std::FILE* err)
    : asked_threads_(threads), lanes_(lanes > 0 ? lanes : 1), round_lanes_(lanes_), team_(threads_for(threads), err) {}

// Rounds up so that the last few units get a part too: 20 units on 8 lanes make 3 parts, if the
// team has that many threads. No units still give 1.
int Scorer::parts_for(long units) const {
    const long parts = (units + lanes_ - 1) / lanes_;
    return static_cast<int>(std::max(1L, std::min<long>(parts, team_.threads())));
}

void Scorer::set_objective(const ScenarioObjective* objective, int rows) {
    // The pointer is kept and read again in every pair round, so the objective has to outlive its
    // use here.
    objective_ = objective;
    if (objective == nullptr) {
        pairs_.reset();
        judged_.reset();
        scenarios_.clear();
        return;
    }
    scenarios_ = prepare_scenarios(objective->scenarios);
    if (judged()) {
        prepare_judged(rows);
    }
    // A new block starts at capacity 0, which makes reserve_pairs allocate for the new per_row.
    // The old block could have enough rows but too few scores for each.
    pairs_ = std::make_unique<PairBlock>();
    pairs_->per_row = static_cast<int>(scenarios_.size());
    pairs_->scratch.resize(scenarios_.size());
    reserve_pairs(rows);
    if (peers_ != nullptr) {
        peers_->set_objective(objective, rows);
    }
}

void Scorer::set_kind(ControllerKind kind) {
    kind_ = kind;
    if (peers_ != nullptr) {
        peers_->set_kind(kind);
    }
}

void Scorer::spread(ScoringPeers* peers) {
    peers_ = peers != nullptr && peers->count() > 0 ? peers : nullptr;
    if (peers_ == nullptr) {
        return;
    }
    // Slot 0 stands for this process and is never sent; peers are numbered from 1.
    shares_.assign(static_cast<std::size_t>(peers_->count()) + 1, PeerShare{});
    peers_->start(asked_threads_, lanes_);
    // The peers get the kind and objective set before they were joined; later changes reach them
    // through set_kind and set_objective.
    peers_->set_kind(kind_);
    if (objective_ != nullptr) {
        peers_->set_objective(objective_, pairs_->capacity);
    }
}

void Scorer::reserve_pairs(int rows) {
    PairBlock& b = *pairs_;
    if (rows <= b.capacity) {
        return;
    }
    b.scores.resize(static_cast<std::size_t>(rows) * static_cast<std::size_t>(b.per_row));
    // The sums and marks are replaced without copying the old ones, so this may run only between
    // rounds, before prepare_pairs sets the block up.
    b.sums = std::make_unique<std::atomic<double>[]>(static_cast<std::size_t>(rows));
    b.dropped = std::make_unique<std::atomic<bool>[]>(static_cast<std::size_t>(rows));
    b.capacity = rows;
}

// Goes through begin() and finish() like a whole block, so the cost follows the current objective.
// It overwrites the block they share and so must not be called between them.
double Scorer::score_row(const ParameterSet& row) {
    if (!single_) {
        single_ = std::make_unique<PopulationStore>(1);
    }
    (*single_)[0] = row;
    score(*single_, 0, 1);
    return (*single_)[0][kCostSlot];
}

Scorer::~Scorer() = default;

// Chooses the number of parts and sets round_lanes_ for run(). When full lanes would leave threads
// idle, it tries lanes of half the width: 40 units with 16 lanes and 8 threads give 3 parts, but 5
// parts of 8 lanes if the team has room for them. Below 16 lanes the width is never halved.
int Scorer::plan(long units) {
    round_lanes_ = lanes_;
    const int parts = parts_for(units);
    const int half = lanes_ / 2;
    if (half < 8 || parts >= team_.threads()) {
        return parts;
    }
    const int wider = static_cast<int>(std::min<long>((units + half - 1) / half, team_.threads()));
    if (wider > parts && team_.room_for(wider)) {
        round_lanes_ = half;
        return wider;
    }
    return parts;
}

long Scorer::run(int part, int parts) {
    if (job_ != nullptr) {
        (*job_)(part, parts);
        return 1;  // the parts are of one size
    }
    if (pair_round_) {
        // Each part has its own feed object, but all draw from the counter in the block, so a
        // thread with short simulations takes more pairs.
        BlockPairs feed(*pairs_);
        return simulate_pairs(rows_, scenarios_.data(), objective_->weights, feed, round_lanes_, pairs_->stop,
                              chosen_kernel(), kind_);
    }
    SharedFeed feed(next_, published_, end_);
    return simulate_rows(rows_, feed, round_lanes_, stop_at_, nullptr, chosen_kernel(), kind_);
}

void Scorer::prepare_pairs(int first, int rows, double stop_at) {
    reserve_pairs(rows);
    PairBlock& b = *pairs_;
    const Aggregate& aggregate = objective_->aggregate;
    b.first = first;
    b.rows = rows;
    b.count = static_cast<long>(rows) * b.per_row;
    b.kind = aggregate.kind;
    // A not-a-number stop_at means no stop. With cvar every pair runs whole, since finished() has
    // tests for max and mean only.
    b.stopping = !std::isnan(stop_at) && aggregate.kind != AggregateKind::cvar;
    b.threshold = stop_at;
    b.stop = PairStop{};
    if (b.stopping) {
        // With 4 scenarios and stop_at 2.5 the bound is 2.5 for max and 10.00001 for mean.
        b.bound = aggregate.kind == AggregateKind::max ? stop_at
                                                       : static_cast<double>(b.per_row) * stop_at * (1 + 1e-6);
        // Asked every 16 steps: often enough to end a dropped row's other pairs soon, seldom
        // enough to cost nothing.
        b.stop = PairStop{b.bound, 16};
        // Sums and marks left from the last block would drop rows of this one. The scores need no
        // reset, as a row that is kept gets all of them anew.
        for (int r = 0; r < rows; ++r) {
            b.sums[r].store(0, std::memory_order_relaxed);
            b.dropped[r].store(false, std::memory_order_relaxed);
        }
    }
}

long Scorer::share_pairs(ParameterSet* rows, long begin, long end) {
    PairBlock& b = *pairs_;
    b.next.store(begin, std::memory_order_relaxed);
    // count becomes the end of the range, not its length, because next() compares pair numbers
    // with it.
    b.count = end;
    return end > begin ? share(rows, end - begin, true) : 0;
}

long Scorer::score_pairs(PopulationStore& pop, int first, int last, double stop_at) {
    const int rows = last - first;
    if (rows <= 0) {
        return 0;
    }
    prepare_pairs(first, rows, stop_at);
    PairBlock& b = *pairs_;
    const long steps = peers_ != nullptr ? spread_pairs(pop, first, stop_at) : share_pairs(pop.data(), 0, b.count);
    const Aggregate& aggregate = objective_->aggregate;
    const double worst = std::numeric_limits<double>::infinity();
    for (int r = 0; r < rows; ++r) {
        double cost = worst;
        if (!b.stopping || !b.dropped[r].load(std::memory_order_relaxed)) {
            cost = aggregate_scores(aggregate, b.scores.data() + static_cast<std::size_t>(r) * b.per_row, b.per_row,
                                    b.scratch.data());
            // A row can escape the early stop and still not be below it: a sum of 10.000005 is
            // under the bound 10.00001, yet its mean over 4 scenarios is above 2.5. It gets
            // infinity like a dropped row, so the cost does not depend on how the pairs were timed
            // or divided.
            if (b.stopping && !(cost < stop_at)) {
                cost = worst;
            }
        }
        pop[first + r][kCostSlot] = cost;
    }
    return steps;
}

// A row dropped by any process is dropped: each drops only rows proven not to come below the
// stop, and a row kept everywhere is aggregated over all its scores in scenario order.
long Scorer::spread_pairs(PopulationStore& pop, int first, double stop_at) {
    PairBlock& b = *pairs_;
    // Read before this process scores its own share, since share_pairs overwrites b.count.
    const long count = b.count;
    const long per_row = b.per_row;
    const long ranks = static_cast<long>(shares_.size());
    // Neighbouring shares meet without gap or overlap: 10 pairs over 3 ranks are cut at 0, 3, 6
    // and 10.
    const auto cut = [&](long k) { return count * k / ranks; };
    for (long k = 1; k < ranks; ++k) {
        const long begin = cut(k);
        const long end = cut(k + 1);
        PeerShare& share = shares_[static_cast<std::size_t>(k)];
        // A row_count of 0 marks a peer that was sent nothing, and the receiving loop passes over
        // it.
        share = PeerShare{};
        if (end > begin) {
            // A cut may fall inside a row, so the peer gets every row its pairs touch and pair
            // numbers counted from the first of them. With per_row 4, pairs 6 to 13 become rows 1
            // to 3 and the range 2 to 10, end excluded.
            const long r0 = begin / per_row;
            const long r1 = (end - 1) / per_row + 1;
            share = PeerShare{pop.data() + first + r0, static_cast<int>(r1 - r0), true, begin - r0 * per_row,
                              end - r0 * per_row, stop_at};
            peers_->send(static_cast<int>(k), share);
        }
    }
    // Runs after all the sends and before the first receive, so that the peers work at the same
    // time as this process.
    long steps = share_pairs(pop.data(), 0, cut(1));
    for (long k = 1; k < ranks; ++k) {
        const PeerShare& share = shares_[static_cast<std::size_t>(k)];
        if (share.row_count == 0) {
            continue;
        }
        const long n = share.pair_end - share.pair_begin;
        peer_costs_.resize(std::max<std::size_t>(peer_costs_.size(), static_cast<std::size_t>(n)));
        peer_dropped_.resize(std::max<std::size_t>(peer_dropped_.size(), static_cast<std::size_t>(share.row_count)));
        steps += peers_->receive(static_cast<int>(k), share, PeerResult{peer_costs_.data(), peer_dropped_.data()});
        const long begin = cut(k);
        std::copy(peer_costs_.begin(), peer_costs_.begin() + n, b.scores.begin() + begin);
        const long r0 = begin / per_row;
        for (int r = 0; r < share.row_count; ++r) {
            // Only true is stored: a row cut between shares may already be marked by another, and
            // a 0 must not undo that.
            if (peer_dropped_[static_cast<std::size_t>(r)] != 0) {
                b.dropped[r0 + r].store(true, std::memory_order_relaxed);
            }
        }
    }
    return steps;
}

long Scorer::score_rows_here(PopulationStore& pop, int first, int last, double stop_at) {
    const int parts = plan(last - first);
    if (parts <= 1) {
        RangeFeed feed(first, last);
        return simulate_rows(pop.data(), feed, lanes_, stop_at, nullptr, chosen_kernel(), kind_);
    }
    next_.store(first, std::memory_order_relaxed);
    // Every row is written already, so the whole block is published before the team starts and
    // next() never waits.
    published_.store(last, std::memory_order_relaxed);
    published_here_ = last;
    end_ = last;
    stop_at_ = stop_at;
    return share(pop.data(), last - first, false);
}

long Scorer::spread_rows(PopulationStore& pop, int first, int last, double stop_at) {
    const long units = last - first;
    const long ranks = static_cast<long>(shares_.size());
    // Cuts fall between whole rows here: 7 rows over 2 ranks give 3 to this process and 4 to the
    // peer.
    const auto cut = [&](long k) { return first + static_cast<int>(units * k / ranks); };
    for (long k = 1; k < ranks; ++k) {
        PeerShare& share = shares_[static_cast<std::size_t>(k)];
        share = PeerShare{};
        if (cut(k + 1) > cut(k)) {
            share = PeerShare{pop.data() + cut(k), cut(k + 1) - cut(k), false, 0, 0, stop_at};
            peers_->send(static_cast<int>(k), share);
        }
    }
    long steps = score_rows_here(pop, first, cut(1), stop_at);
    for (long k = 1; k < ranks; ++k) {
        const PeerShare& share = shares_[static_cast<std::size_t>(k)];
        if (share.row_count == 0) {
            continue;
        }
        peer_costs_.resize(std::max<std::size_t>(peer_costs_.size(), static_cast<std::size_t>(share.row_count)));
        steps += peers_->receive(static_cast<int>(k), share, PeerResult{peer_costs_.data(), nullptr});
        for (int i = 0; i < share.row_count; ++i) {
            pop[cut(k) + i][kCostSlot] = peer_costs_[static_cast<std::size_t>(i)];
        }
    }
    return steps;
}

// The receiving side of a share: pop holds just the rows sent, counted from 0. For whole rows the
// result is a cost each; for pairs it is the raw scores and the drop marks, because a row's other
// pairs may be elsewhere and the sender aggregates.
long Scorer::score_share(PopulationStore& pop, const PeerShare& share, const PeerResult& result) {
    const int n = share.row_count;
    if (!share.pairs) {
        const long steps = score_rows_here(pop, 0, n, share.stop_at);
        for (int i = 0; i < n; ++i) {
            result.costs[i] = pop[i][kCostSlot];
        }
        return steps;
    }
    prepare_pairs(0, n, share.stop_at);
    const long steps = share_pairs(pop.data(), share.pair_begin, share.pair_end);
    const PairBlock& b = *pairs_;
    std::copy(b.scores.begin() + share.pair_begin, b.scores.begin() + share.pair_end, result.costs);
    for (int r = 0; r < n; ++r) {
        // Without a stop the marks are not reset, so they may be read only when stopping.
        result.dropped[r] = b.stopping && b.dropped[r].load(std::memory_order_relaxed) ? 1 : 0;
    }
    return steps;
}

long Scorer::share(ParameterSet* rows, long units, bool pairs) {
    rows_ = rows;
    pair_round_ = pairs;
    // run() looks at job_ first, so a job left there would be run instead of the simulation.
    job_ = nullptr;
    team_.start(*this, plan(units));
    return team_.finish();
}

void Scorer::run_parts(const std::function<void(int, int)>& job) { run_parts(job, team_.started()); }

void Scorer::run_parts(const std::function<void(int, int)>& job, int parts) {
    if (parts <= 1) {
        job(0, 1);
        return;
    }
    // Only the address is kept. The job stays alive because finish() is waited for here, and job_
    // is cleared before the caller's function can go away.
    job_ = &job;
    team_.start(*this, parts, false);
    team_.finish();
    job_ = nullptr;
}

long Scorer::score(PopulationStore& pop, int first, int last, double stop_at) {
    begin(pop, first, last, stop_at);
    return finish();
}

void Scorer::begin(PopulationStore& pop, int first, int last, double stop_at) {
    began_ = std::chrono::steady_clock::now();
    pop_ = &pop;
    first_ = first;
    end_ = last;
    stop_at_ = stop_at;
    // A block of pairs is aggregated per row once every pair is done: it is scored in finish().
    shared_ = false;
    if (objective_ != nullptr || peers_ != nullptr) {
        return;
    }
    const int parts = plan(last - first);
    if (parts <= 1) {
        return;
    }
    rows_ = pop.data();
    pair_round_ = false;
    job_ = nullptr;
    next_.store(first, std::memory_order_relaxed);
    // Nothing is published yet: threads may claim rows at once but wait in next() until these are
    // written.
    published_.store(first, std::memory_order_relaxed);
    published_here_ = first;
    // If the team gives no more than one part, shared_ stays false and finish() scores the block
    // on the calling thread.
    shared_ = team_.start(*this, parts) > 1;
}

long Scorer::finish() {
    long steps;
    if (judged()) {
        steps = score_judged(*pop_, first_, end_);
    } else if (objective_ != nullptr) {
        steps = score_pairs(*pop_, first_, end_, stop_at_);
    } else if (peers_ != nullptr) {
        steps = spread_rows(*pop_, first_, end_, stop_at_);
    } else if (shared_) {
        // Releases the rows still held back; without it threads waiting in next() would not end
        // and team_.finish() could not return.
        published_.store(end_, std::memory_order_release);
        steps = team_.finish();
    } else {
        RangeFeed feed(first_, end_);
        steps = simulate_rows(pop_->data(), feed, lanes_, stop_at_, nullptr, chosen_kernel(), kind_);
    }
    // Counted from begin(), so the time spent writing rows between the two calls is included.
    seconds_scoring_ += std::chrono::duration<double>(std::chrono::steady_clock::now() - began_).count();
    return steps;
}

}  // namespace fuzzytune
