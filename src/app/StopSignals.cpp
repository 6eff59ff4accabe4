#include "app/StopSignals.hpp"

#include <csignal>

#include "io/files/PendingTemp.hpp"

namespace fuzzytune {

namespace {
// A signal handler can only reach static storage.
volatile std::sig_atomic_t g_received = 0;
volatile std::sig_atomic_t g_seen_int = 0;
volatile std::sig_atomic_t g_seen_term = 0;
struct sigaction g_previous_int;
struct sigaction g_previous_term;
struct sigaction g_previous_hup;

// Ends the process as `signal` does, without leaving a half-written temporary file behind.
void end_at_once(int signal) {
    remove_pending_temp();
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

extern "C" void hang_up(int signal) { end_at_once(signal); }

extern "C" void note_signal(int signal) {
    volatile std::sig_atomic_t& seen = signal == SIGINT ? g_seen_int : g_seen_term;
    if (seen != 0) {
        end_at_once(signal);
        return;
    }
    seen = 1;
    g_received = signal;
}
}  // namespace

StopSignals::StopSignals() {
    g_received = 0;
    g_seen_int = 0;
    g_seen_term = 0;
    struct sigaction action {};
    action.sa_handler = note_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, &g_previous_int);
    sigaction(SIGTERM, &action, &g_previous_term);
    // A hangup still ends the run at once, as it always did, but cleans up first. An ignored
    // SIGHUP (nohup) stays ignored.
    sigaction(SIGHUP, nullptr, &g_previous_hup);
    if (g_previous_hup.sa_handler == SIG_DFL) {
        struct sigaction hup = action;
        hup.sa_handler = hang_up;
        sigaction(SIGHUP, &hup, nullptr);
    }
}

StopSignals::~StopSignals() {
    sigaction(SIGINT, &g_previous_int, nullptr);
    sigaction(SIGTERM, &g_previous_term, nullptr);
    sigaction(SIGHUP, &g_previous_hup, nullptr);
}

int StopSignals::received() const { return g_received; }

}  // namespace fuzzytune
