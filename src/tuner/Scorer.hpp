#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

#include "tuner/PopulationStore.hpp"

namespace fuzzytune {

// Writes slot 21 of rows first ... last - 1 with their simulated cost. A cost depends only on
// its row's breakpoints, so rows are scored in parallel and the result is the same for every
// thread count. Worker threads start on the first block large enough to share; when the
// system lets fewer start, the rest of the run uses those, after one warning on `err`.
class Scorer {
public:
    explicit Scorer(int threads, std::FILE* err = nullptr);  // 0: one per hardware thread
    ~Scorer();
    Scorer(const Scorer&) = delete;
    Scorer& operator=(const Scorer&) = delete;

    void score(PopulationStore& pop, int first, int last);
    int threads() const { return threads_; }

    // Blocks smaller than this stay on the calling thread: waking the workers would cost more
    // than it saves.
    static constexpr int kMinRowsToShare = 48;

private:
    void start_workers();
    void work();
    void worker_loop();

    int threads_;
    std::FILE* err_;
    std::vector<std::thread> workers_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable finished_;
    unsigned long round_ = 0;  // counts the blocks handed to the workers
    int running_ = 0;          // workers still inside the current block
    bool stopping_ = false;

    // The current block, read by every thread between two rounds.
    ParameterSet* rows_ = nullptr;
    int end_ = 0;
    int chunk_ = 1;
    std::atomic<int> next_{0};
};

}  // namespace fuzzytune
