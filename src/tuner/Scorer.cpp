#include "tuner/Scorer.hpp"

#include <algorithm>
#include <csignal>
#include <string>
#include <system_error>

#include "io/Messages.hpp"

#include "plant/Model_Pendulum.hpp"

namespace fuzzytune {

namespace {
int default_threads() {
    const unsigned n = std::thread::hardware_concurrency();
    return n == 0 ? 1 : static_cast<int>(n);
}

// Workers start with the stop signals blocked, so that their handlers always run on the
// thread that writes the files, between its own steps.
class WorkersIgnoreStopSignals {
public:
    WorkersIgnoreStopSignals() {
        sigset_t stop;
        sigemptyset(&stop);
        sigaddset(&stop, SIGINT);
        sigaddset(&stop, SIGTERM);
        sigaddset(&stop, SIGHUP);
        ::pthread_sigmask(SIG_BLOCK, &stop, &previous_);
    }
    ~WorkersIgnoreStopSignals() { ::pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }
    WorkersIgnoreStopSignals(const WorkersIgnoreStopSignals&) = delete;
    WorkersIgnoreStopSignals& operator=(const WorkersIgnoreStopSignals&) = delete;

private:
    sigset_t previous_;
};

void score_range(ParameterSet* rows, int first, int last) {
    for (int row = first; row < last; ++row) {
        rows[row][kCostSlot] = Model_Pendulum(rows[row]);
    }
}
}  // namespace

Scorer::Scorer(int threads, std::FILE* err) : threads_(threads > 0 ? threads : default_threads()), err_(err) {}

void Scorer::start_workers() {
    const WorkersIgnoreStopSignals blocked;  // a new thread takes its creator's signal mask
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
    for (;;) {
        const int begin = next_.fetch_add(chunk_, std::memory_order_relaxed);
        if (begin >= end_) {
            return;
        }
        score_range(rows_, begin, std::min(begin + chunk_, end_));
    }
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

void Scorer::score(PopulationStore& pop, int first, int last) {
    const int rows = last - first;
    if (threads_ == 1 || rows < kMinRowsToShare) {
        score_range(pop.data(), first, last);
        return;
    }
    if (workers_.empty()) {
        start_workers();
        if (threads_ == 1) {
            score_range(pop.data(), first, last);
            return;
        }
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        rows_ = pop.data();
        end_ = last;
        // Several chunks per thread even out rows that simulate faster than others.
        chunk_ = std::max(1, rows / (threads_ * 8));
        next_.store(first, std::memory_order_relaxed);
        running_ = static_cast<int>(workers_.size());
        ++round_;
    }
    wake_.notify_all();
    work();
    std::unique_lock<std::mutex> lock(mutex_);
    finished_.wait(lock, [&] { return running_ == 0; });
}

}  // namespace fuzzytune
