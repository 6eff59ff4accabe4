#pragma once

#include <pthread.h>

#include <csignal>

#include "base/StopSignalList.hpp"

namespace fuzzytune {

// Holds every signal the stop handlers take back from the calling thread while it lives; a
// signal that arrives meanwhile waits and is handled once the old mask is back. A thread
// started meanwhile inherits the mask, and so never runs the stop handlers.
class BlockedStopSignals {
public:
    BlockedStopSignals() {
        sigset_t held;
        sigemptyset(&held);
        const auto hold = [&held](int signal) { sigaddset(&held, signal); };
        for_each_boundary_signal(hold);
        for_each_immediate_signal(hold);
        ::pthread_sigmask(SIG_BLOCK, &held, &previous_);
    }
    ~BlockedStopSignals() { ::pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }
    BlockedStopSignals(const BlockedStopSignals&) = delete;
    BlockedStopSignals& operator=(const BlockedStopSignals&) = delete;

private:
    sigset_t previous_;
};

}  // namespace fuzzytune
