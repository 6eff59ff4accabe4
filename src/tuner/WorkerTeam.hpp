#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

namespace fuzzytune {

// One round of work in parts: part 0 on the thread that starts the round, the others on the
// team's workers. run() returns how much work it did, in any unit proportional to time (the
// team compares the threads' shares).
class TeamWork {
public:
    virtual long run(int part, int parts) = 0;

protected:
    ~TeamWork() = default;
};

// Up to `threads` - 1 worker threads beside the calling one, started only when a round first
// needs them. A round of p parts wakes workers 1 ... p - 1 only; the others go on sleeping.
// A part whose worker has not taken it up by the time the caller has done its own is done by
// the caller.
//
// Threads a round: at most what it asks for, and at most what the last rounds showed to pay.
// From the caller's measured speed, what it did itself and how long it then waited, it works
// out how long the round would have taken alone; a round that did not save a fifth of that
// halves the next rounds' threads, one that did allows one more, and a limited round now and
// then tries one more (less often after each try that did not pay).
//
// Waiting: a worker between rounds, and the caller at a round's end, spin only while the
// machine has shown no contention (the caller was not preempted over the last rounds) and the
// wait is expected to be short: a worker spins for twice the measured time from its part's end
// to the next round (the caller's wait at a round's end and the gap between rounds, its serial
// work) when that is at most kMaxSpin, the caller up to twice its measured wait for the last
// part, at most kMaxSpin; then they sleep on a futex, and the one that ends the wait wakes them.
class WorkerTeam {
public:
    WorkerTeam(int threads, std::FILE* err);
    ~WorkerTeam();
    WorkerTeam(const WorkerTeam&) = delete;
    WorkerTeam& operator=(const WorkerTeam&) = delete;

    // The most threads a round can have: the number asked, or fewer once the system refused
    // to start one (after one warning on err).
    int threads() const { return threads_; }
    // The threads started so far, the calling one included.
    int started() const { return 1 + static_cast<int>(workers_.size()); }
    // Whether a round of `parts` parts would get them all on a calm machine: within the limit,
    // and the caller not preempted over the last rounds.
    bool room_for(int parts) const;

    // Hands parts 1 ... parts - 1 of `work` to the workers, starting any not yet started, and
    // returns the number of parts of the round (fewer than asked when the limit or the system
    // allows fewer). The caller may do other work, then calls finish(). With one part nothing
    // is handed out. A round not `measured` keeps to the limit but does not change it: for
    // short rounds whose parts are not the work the limit was found on.
    int start(TeamWork& work, int parts, bool measured = true);
    // Runs part 0 (and any part no worker has taken up) on the calling thread, waits for the
    // others, and returns the work of the whole round.
    long finish();

    // The longest spin of a wait.
    static constexpr std::chrono::microseconds kMaxSpin{100};

private:
    struct Seat;

    void start_workers(int count);
    void worker_loop(int index);
    void note_contention();
    void adapt(long own, long others, double own_ns, double waited_ns);

    int threads_;
    int limit_;               // the threads the next round may have
    int limited_rounds_ = 0;  // rounds held below their threads since the last try of one more
    int probe_after_ = 8;     // such rounds before the next try
    double rate_ = 0;         // moving average of the work the caller does a nanosecond
    std::FILE* err_;
    std::vector<std::thread> workers_;
    std::unique_ptr<Seat[]> seats_;  // seats_[i - 1] is worker i's

    // The current round, written by the caller before it hands out the round.
    TeamWork* work_ = nullptr;
    int parts_ = 1;
    bool measured_ = true;
    alignas(64) std::atomic<std::uint32_t> running_{0};  // workers still in the round
    std::atomic<long> others_work_{0};                   // the work the workers did
    std::atomic<std::uint32_t> caller_sleeping_{0};
    std::atomic<bool> stopping_{false};
    // How long a worker that has done its part spins for the next round (ns; 0: sleeps at once).
    std::atomic<std::int64_t> worker_spin_ns_{0};

    // The caller's measurements.
    std::chrono::steady_clock::time_point round_ended_{};
    double gap_ns_ = 0;        // moving average of the time between a round's end and the next start
    double end_wait_ns_ = 0;   // moving average of the caller's wait for the last part
    long switches_seen_ = -1;  // the caller's involuntary context switches at the last start
    int calm_rounds_ = 0;      // rounds since the caller was last preempted
};

}  // namespace fuzzytune
