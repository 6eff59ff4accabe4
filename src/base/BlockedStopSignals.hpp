#pragma once

#include <pthread.h>

#include <csignal>

namespace fuzzytune {

// Holds SIGINT, SIGTERM and SIGHUP back from the calling thread while it lives; a signal
// that arrives meanwhile waits and is handled once the old mask is back. A thread started
// meanwhile inherits the mask, and so never runs the stop handlers.
class BlockedStopSignals {
public:
    BlockedStopSignals() {
        sigset_t held;
        sigemptyset(&held);
        sigaddset(&held, SIGINT);
        sigaddset(&held, SIGTERM);
        sigaddset(&held, SIGHUP);
        ::pthread_sigmask(SIG_BLOCK, &held, &previous_);
    }
    ~BlockedStopSignals() { ::pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }
    BlockedStopSignals(const BlockedStopSignals&) = delete;
    BlockedStopSignals& operator=(const BlockedStopSignals&) = delete;

private:
    sigset_t previous_;
};

}  // namespace fuzzytune
