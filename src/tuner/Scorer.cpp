#include "tuner/Scorer.hpp"

#include <string>
#include <system_error>

#include "base/BlockedStopSignals.hpp"
#include "base/Messages.hpp"

namespace fuzzytune {

namespace {
int default_threads() {
    const unsigned n = std::thread::hardware_concurrency();
    return n == 0 ? 1 : static_cast<int>(n);
}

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
        const int row = next_.fetch_add(1, std::memory_order_relaxed);
        if (row >= end_) {
            return -1;
        }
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

Scorer::Scorer(int threads, int lanes, std::FILE* err)
    : threads_(threads > 0 ? threads : default_threads()), lanes_(lanes > 0 ? lanes : 1), err_(err) {}

void Scorer::start_workers() {
    // Workers run no stop handler: those always run on the thread that writes the files.
    const BlockedStopSignals blocked;
    workers_.reserve(static_cast<std::size_t>(threads_ - 1));
    for (int i = 1; i < threads_; ++i) {
        try {
            workers_.emplace_back([this] { worker_loop(); });
        } catch (const std::system_error& error) {
            // A process or memory limit: the rows are shared among the threads there are.
            const int wanted = threads_;
            threads_ = 1 + static_cast<int>(workers_.size());
            if (err_ != nullptr) {
                print_warning(err_, "only " + std::to_string(threads_) + " of " + std::to_string(wanted) +
                                        " threads could be started (" + error.what() +
                                        "); the run goes on with " + std::to_string(threads_));
            }
            return;
        }
    }
}

Scorer::~Scorer() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    for (std::thread& worker : workers_) {
        worker.join();
    }
}

void Scorer::work() {
    SharedFeed feed(next_, published_, end_);
    steps_.fetch_add(simulate_rows(rows_, feed, lanes_, stop_at_), std::memory_order_relaxed);
}

void Scorer::worker_loop() {
    unsigned long seen = 0;
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(mutex_);
            wake_.wait(lock, [&] { return stopping_ || round_ != seen; });
            if (stopping_) {
                return;
            }
            seen = round_;
        }
        work();
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (--running_ == 0) {
                finished_.notify_one();
            }
        }
    }
}

long Scorer::score(PopulationStore& pop, int first, int last, double stop_at) {
    begin(pop, first, last, stop_at);
    return finish();
}

void Scorer::begin(PopulationStore& pop, int first, int last, double stop_at) {
    began_ = std::chrono::steady_clock::now();
    rows_ = pop.data();
    first_ = first;
    end_ = last;
    stop_at_ = stop_at;
    shared_ = threads_ > 1 && last - first >= kMinRowsToShare;
    if (shared_ && workers_.empty()) {
        start_workers();
        shared_ = threads_ > 1;
    }
    if (!shared_) {
        return;
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        next_.store(first, std::memory_order_relaxed);
        published_.store(first, std::memory_order_relaxed);
        steps_.store(0, std::memory_order_relaxed);
        running_ = static_cast<int>(workers_.size());
        ++round_;
    }
    wake_.notify_all();
}

long Scorer::finish() {
    long steps;
    if (shared_) {
        publish(end_);
        work();
        std::unique_lock<std::mutex> lock(mutex_);
        finished_.wait(lock, [&] { return running_ == 0; });
        steps = steps_.load(std::memory_order_relaxed);
    } else {
        RangeFeed feed(first_, end_);
        steps = simulate_rows(rows_, feed, lanes_, stop_at_);
    }
    seconds_scoring_ += std::chrono::duration<double>(std::chrono::steady_clock::now() - began_).count();
    return steps;
}

}  // namespace fuzzytune
