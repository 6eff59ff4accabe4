#pragma once

#include <csignal>

namespace fuzzytune {

// The signals that stop a run at the next generation boundary, with its files whole: the
// user's SIGINT and SIGTERM, and those that batch schedulers and resource limits send some
// time before a kill, whose default action would end the process on the spot. Real-time
// signals (SIGRTMIN ... SIGRTMAX) count too; `each` gets every signal once.
template <typename Each>
void for_each_boundary_signal(Each each) {
    for (const int signal : {SIGINT, SIGTERM, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU, SIGIO,
#ifdef SIGPWR
                             SIGPWR,
#endif
#ifdef SIGSTKFLT
                             SIGSTKFLT,
#endif
                             }) {
        each(signal);
    }
#if defined(SIGRTMIN) && defined(SIGRTMAX)
    for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) {
        each(signal);
    }
#endif
}

// The signals that end a run at once, as they always did, once the temporary file being
// written is removed: a hangup, and SIGQUIT, which also leaves its core dump.
template <typename Each>
void for_each_immediate_signal(Each each) {
    each(SIGHUP);
    each(SIGQUIT);
}

}  // namespace fuzzytune
