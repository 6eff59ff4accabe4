#pragma once

namespace fuzzytune {

// While alive, SIGINT and SIGTERM only note the signal, so the run can stop at the next
// generation boundary with its files whole. A second signal of the same kind ends the process
// at once, as the signal does, after removing a temporary file being written; so does SIGHUP
// unless it is ignored. The previous handlers come back on destruction.
class StopSignals {
public:
    StopSignals();
    ~StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    // The signal number received, or 0.
    int received() const;
};

}  // namespace fuzzytune
