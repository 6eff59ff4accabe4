#pragma once

#include <string>

namespace fuzzytune {

// While alive, SIGINT, SIGTERM and the signals schedulers send before a kill (SIGUSR1,
// SIGUSR2, SIGALRM, SIGXCPU and the rest of base/StopSignalList.hpp) only note the signal, so
// the run can stop at the next generation boundary with its files whole. A second SIGINT or
// SIGTERM ends the process at once, as the signal does, after removing a temporary file being
// written; so do SIGHUP and SIGQUIT at the first. Apart from SIGINT and SIGTERM, a signal that
// is ignored or has a handler already is left alone. The previous handlers come back on
// destruction.
class StopSignals {
public:
    StopSignals();
    ~StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    // The signal number received last, or 0.
    int received() const;
};

// While alive, every signal StopSignals takes ends the process at once, as the signal does,
// after removing a temporary file being written: for a mode with no boundary to stop at,
// such as --evaluate writing its files. The previous handlers come back on destruction.
class EndingSignals {
public:
    EndingSignals();
    ~EndingSignals();
    EndingSignals(const EndingSignals&) = delete;
    EndingSignals& operator=(const EndingSignals&) = delete;
};

// The signal's name as messages give it, such as "SIGUSR1" or "SIGRTMIN+2".
std::string signal_name(int signal);

}  // namespace fuzzytune
