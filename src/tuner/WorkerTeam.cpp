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

// Rounds held below their threads by the limit before one tries a thread more, at first and
// at most.
constexpr int kProbeAfter = 8;
constexpr int kMaxProbeAfter = 512;

// A seat's part of the current round: none, handed out and not yet taken up, being run.
constexpr std::uint32_t kFree = 0;
constexpr std::uint32_t kHanded = 1;
constexpr std::uint32_t kRunning = 2;
}  // namespace

struct alignas(64) WorkerTeam::Seat {
    std::atomic<std::uint32_t> round{0};     // bumped to hand the worker a round
    std::atomic<std::uint32_t> sleeping{0};  // the worker sleeps on round
    std::atomic<std::uint32_t> part{kFree};
};

WorkerTeam::WorkerTeam(int threads, std::FILE* err)
    : threads_(std::max(1, threads)), limit_(threads_), err_(err), seats_(std::make_unique<Seat[]>(static_cast<std::size_t>(threads_))) {}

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

bool WorkerTeam::room_for(int parts) const {
    return calm_rounds_ >= kCalmRounds && parts <= std::min(limit_, threads_);
}

int WorkerTeam::start(TeamWork& work, int parts, bool measured) {
    work_ = &work;
    parts_ = 1;
    measured_ = measured;
    parts = std::min(parts, threads_);
    if (parts <= 1) {
        return 1;
    }
    if (!measured) {
        parts = std::min(parts, limit_);
    } else if (parts > limit_) {
        // Now and then a round tries one thread more, to find whether the machine has room.
        if (++limited_rounds_ < probe_after_) {
            parts = limit_;
        } else {
            limited_rounds_ = 0;
            parts = limit_ + 1;
        }
        if (parts <= 1) {
            return 1;
        }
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
    parts_ = parts;
    // A worker spins only for a hand-off due within about kMaxSpin / 2: a longer wait sleeps,
    // and a spinning thread would only slow the caller's serial work on a shared core.
    const double due = gap_ns_ + end_wait_ns_;
    const double spin = calm_rounds_ >= kCalmRounds && 2 * due <= nanoseconds(kMaxSpin) ? 2 * due : 0;
    worker_spin_ns_.store(static_cast<std::int64_t>(spin), std::memory_order_relaxed);
    running_.store(static_cast<std::uint32_t>(parts - 1), std::memory_order_relaxed);
    others_work_.store(0, std::memory_order_relaxed);
    for (int i = 1; i < parts; ++i) {
        Seat& seat = seats_[static_cast<std::size_t>(i - 1)];
        seat.part.store(kHanded, std::memory_order_release);
        seat.round.fetch_add(1, std::memory_order_seq_cst);
        if (seat.sleeping.load(std::memory_order_seq_cst) != 0) {
            futex_wake(seat.round);
        }
    }
    return parts;
}

long WorkerTeam::finish() {
    if (parts_ <= 1) {
        return work_->run(0, 1);
    }
    const auto began = std::chrono::steady_clock::now();
    long own = work_->run(0, parts_);
    // A part not yet taken up is run here instead: its worker has not been scheduled since
    // it was woken (a loaded machine), and with a shared feed there is nothing left for it.
    for (int i = parts_ - 1; i >= 1; --i) {
        std::uint32_t handed = kHanded;
        if (seats_[static_cast<std::size_t>(i - 1)].part.compare_exchange_strong(handed, kFree,
                                                                                 std::memory_order_acq_rel)) {
            running_.fetch_sub(1, std::memory_order_relaxed);
            own += work_->run(i, parts_);
        }
    }
    const auto own_done = std::chrono::steady_clock::now();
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
    const double own_ns = nanoseconds(own_done - began);
    const double waited_ns = nanoseconds(round_ended_ - own_done);
    end_wait_ns_ = averaged(end_wait_ns_, waited_ns);
    const long others = others_work_.load(std::memory_order_relaxed);
    if (measured_) {
        adapt(own, others, own_ns, waited_ns);
    }
    parts_ = 1;
    return own + others;
}

// Whether the round paid: the calling thread alone would have taken about (own + others) /
// rate for all of it, rate being the work it does a nanosecond (measured on its own parts),
// and took own_ns + waited_ns from the start of its part. A round that saved less than a
// fifth of that halves the threads of the next ones; one that did allows a thread more. A
// try of one thread more that did not pay is tried again only after twice as many rounds.
void WorkerTeam::adapt(long own, long others, double own_ns, double waited_ns) {
    if (own > 0 && own_ns > 0) {
        rate_ = averaged(rate_, static_cast<double>(own) / own_ns);
    }
    const bool paid = rate_ <= 0 || own_ns + waited_ns < 0.8 * static_cast<double>(own + others) / rate_;
    const bool tried = parts_ > limit_;
    if (paid) {
        limit_ = std::min(threads_, std::max(limit_, parts_) + 1);
        probe_after_ = kProbeAfter;
    } else {
        limit_ = std::max(1, tried ? limit_ : parts_ / 2);
        if (tried) {
            probe_after_ = std::min(kMaxProbeAfter, 2 * probe_after_);
        }
    }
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
        // The part may already be the caller's; the round read is then the next one's or a
        // round without this worker, and the part still handed out (if any) is that round's.
        std::uint32_t taken = kHanded;
        if (!seat.part.compare_exchange_strong(taken, kRunning, std::memory_order_acq_rel)) {
            continue;
        }
        others_work_.fetch_add(work_->run(index, parts_), std::memory_order_relaxed);
        seat.part.store(kFree, std::memory_order_relaxed);
        if (running_.fetch_sub(1, std::memory_order_seq_cst) == 1 &&
            caller_sleeping_.load(std::memory_order_seq_cst) != 0) {
            futex_wake(running_);
        }
    }
}

}  // namespace fuzzytune
