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
// team's workers.
class TeamWork {
public:
    virtual void run(int part, int parts) = 0;

protected:
    ~TeamWork() = default;
};

// Up to `threads` - 1 worker threads beside the calling one, started only when a round first
// needs them. A round of p parts wakes workers 1 ... p - 1 only; the others go on sleeping.
//
// Waiting: a worker between rounds, and the caller at a round's end, spin only while the
// machine has shown no contention (the caller was not preempted over the last rounds) and the
// wait is expected to be short: a worker spins up to twice the measured gap between rounds
// (the caller's serial work), the caller up to twice its measured wait for the last part, each
// at most kMaxSpin; then they sleep on a futex, and the one that ends the wait wakes them.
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

    // Hands parts 1 ... parts - 1 of `work` to the workers, starting any not yet started, and
    // returns the number of parts of the round (fewer than asked when threads could not be
    // started). The caller then runs part 0 itself and calls wait(). With one part nothing is
    // handed out.
    int start(TeamWork& work, int parts);
    // Returns once every part handed out by start() is done.
    void wait();

    // The longest spin of a wait.
    static constexpr std::chrono::microseconds kMaxSpin{200};

private:
    struct Seat;

    void start_workers(int count);
    void worker_loop(int index);
    void note_contention();

    int threads_;
    std::FILE* err_;
    std::vector<std::thread> workers_;
    std::unique_ptr<Seat[]> seats_;  // seats_[i - 1] is worker i's

    // The current round, written by the caller before it hands out the round.
    TeamWork* work_ = nullptr;
    int parts_ = 1;
    alignas(64) std::atomic<std::uint32_t> running_{0};  // workers still in the round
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
