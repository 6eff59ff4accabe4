#include "tuner/WorkerTeam.hpp"

#include <linux/futex.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <system_error>

#include "base/BlockedStopSignals.hpp"
#include "base/Messages.hpp"

namespace fuzzytune {

namespace {
static_assert(sizeof(std::atomic<std::uint32_t>) == sizeof(std::uint32_t) &&
                  std::atomic<std::uint32_t>::is_always_lock_free,
              "a futex word is a plain 32-bit word");

// Sleeps while `word` holds `expected` (or returns at once if it no longer does).
void futex_wait(std::atomic<std::uint32_t>& word, std::uint32_t expected) {
    ::syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&word), FUTEX_WAIT_PRIVATE, expected, nullptr, nullptr, 0);
}

void futex_wake(std::atomic<std::uint32_t>& word) {
    ::syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&word), FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
}

inline void cpu_relax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

// Whether `done` came true within `ns` nanoseconds of spinning.
template <typename Done>
bool spin_for(Done done, std::int64_t ns) {
    if (done()) {
        return true;
    }
    if (ns <= 0) {
        return false;
    }
    const auto until = std::chrono::steady_clock::now() + std::chrono::nanoseconds(ns);
    for (;;) {
        for (int i = 0; i < 64; ++i) {
            if (done()) {
                return true;
            }
            cpu_relax();
        }
        if (std::chrono::steady_clock::now() >= until) {
            return done();
        }
    }
}

double nanoseconds(std::chrono::steady_clock::duration d) {
    return static_cast<double>(std::chrono::duration_cast<std::chrono::nanoseconds>(d).count());
}

// A moving average over about the last four values; the first value starts it.
double averaged(double average, double value) { return average == 0 ? value : 0.75 * average + 0.25 * value; }

// Rounds without a preemption of the caller after which the machine counts as calm.
constexpr int kCalmRounds = 8;
}  // namespace

struct alignas(64) WorkerTeam::Seat {
    std::atomic<std::uint32_t> round{0};     // bumped to hand the worker a round
    std::atomic<std::uint32_t> sleeping{0};  // the worker sleeps on round
};

WorkerTeam::WorkerTeam(int threads, std::FILE* err)
    : threads_(std::max(1, threads)), err_(err), seats_(std::make_unique<Seat[]>(static_cast<std::size_t>(threads_))) {}

WorkerTeam::~WorkerTeam() {
    stopping_.store(true, std::memory_order_seq_cst);
    for (std::size_t i = 0; i < workers_.size(); ++i) {
        seats_[i].round.fetch_add(1, std::memory_order_seq_cst);
        futex_wake(seats_[i].round);
    }
    for (std::thread& worker : workers_) {
        worker.join();
    }
}

void WorkerTeam::start_workers(int count) {
    // Workers run no stop handler: those always run on the thread that writes the files.
    const BlockedStopSignals blocked;
    while (static_cast<int>(workers_.size()) < count) {
        const int index = started();
        try {
            workers_.emplace_back([this, index] { worker_loop(index); });
        } catch (const std::system_error& error) {
            // A process or memory limit: the rounds are shared among the threads there are.
            const int wanted = threads_;
            threads_ = started();
            if (err_ != nullptr) {
                print_warning(err_, "only " + std::to_string(threads_) + " of " + std::to_string(wanted) +
                                        " threads could be started (" + error.what() +
                                        "); the run goes on with " + std::to_string(threads_));
            }
            return;
        }
    }
}

void WorkerTeam::note_contention() {
    rusage usage{};
    if (::getrusage(RUSAGE_THREAD, &usage) != 0) {
        calm_rounds_ = 0;
        return;
    }
    const long switches = usage.ru_nivcsw;
    calm_rounds_ = switches == switches_seen_ ? calm_rounds_ + 1 : 0;
    switches_seen_ = switches;
}

int WorkerTeam::start(TeamWork& work, int parts) {
    parts_ = 1;
    parts = std::min(parts, threads_);
    if (parts <= 1) {
        return 1;
    }
    const auto now = std::chrono::steady_clock::now();
    if (round_ended_ != std::chrono::steady_clock::time_point{}) {
        gap_ns_ = averaged(gap_ns_, nanoseconds(now - round_ended_));
    }
    note_contention();
    if (started() < parts) {
        start_workers(parts - 1);
        parts = std::min(parts, started());
        if (parts <= 1) {
            return 1;
        }
    }
    work_ = &work;
    parts_ = parts;
    const double max_spin = nanoseconds(kMaxSpin);
    const double spin = calm_rounds_ >= kCalmRounds ? std::min(max_spin, 2 * (gap_ns_ + end_wait_ns_)) : 0;
    worker_spin_ns_.store(static_cast<std::int64_t>(spin), std::memory_order_relaxed);
    running_.store(static_cast<std::uint32_t>(parts - 1), std::memory_order_relaxed);
    for (int i = 1; i < parts; ++i) {
        Seat& seat = seats_[static_cast<std::size_t>(i - 1)];
        seat.round.fetch_add(1, std::memory_order_seq_cst);
        if (seat.sleeping.load(std::memory_order_seq_cst) != 0) {
            futex_wake(seat.round);
        }
    }
    return parts;
}

void WorkerTeam::wait() {
    if (parts_ <= 1) {
        return;
    }
    const auto began = std::chrono::steady_clock::now();
    const auto done = [this] { return running_.load(std::memory_order_acquire) == 0; };
    const double spin = calm_rounds_ >= kCalmRounds ? std::min(nanoseconds(kMaxSpin), 2 * end_wait_ns_ + 5000) : 0;
    if (!spin_for(done, static_cast<std::int64_t>(spin))) {
        caller_sleeping_.store(1, std::memory_order_seq_cst);
        for (std::uint32_t left; (left = running_.load(std::memory_order_seq_cst)) != 0;) {
            futex_wait(running_, left);
        }
        caller_sleeping_.store(0, std::memory_order_relaxed);
    }
    round_ended_ = std::chrono::steady_clock::now();
    end_wait_ns_ = averaged(end_wait_ns_, nanoseconds(round_ended_ - began));
    parts_ = 1;
}

void WorkerTeam::worker_loop(int index) {
    Seat& seat = seats_[static_cast<std::size_t>(index - 1)];
    std::uint32_t seen = 0;
    for (;;) {
        const auto handed = [&] { return seat.round.load(std::memory_order_acquire) != seen; };
        if (!spin_for(handed, worker_spin_ns_.load(std::memory_order_relaxed))) {
            seat.sleeping.store(1, std::memory_order_seq_cst);
            while (seat.round.load(std::memory_order_seq_cst) == seen) {
                futex_wait(seat.round, seen);
            }
            seat.sleeping.store(0, std::memory_order_relaxed);
        }
        seen = seat.round.load(std::memory_order_acquire);
        if (stopping_.load(std::memory_order_acquire)) {
            return;
        }
        work_->run(index, parts_);
        if (running_.fetch_sub(1, std::memory_order_seq_cst) == 1 &&
            caller_sleeping_.load(std::memory_order_seq_cst) != 0) {
            futex_wake(running_);
        }
    }
}

}  // namespace fuzzytune
