#include "tuner/StopSignals.hpp"

#include <csignal>

#include "io/PendingTemp.hpp"

namespace fuzzytune {

namespace {
// A signal handler can only reach static storage.
volatile std::sig_atomic_t g_received = 0;
volatile std::sig_atomic_t g_seen_int = 0;
volatile std::sig_atomic_t g_seen_term = 0;
struct sigaction g_previous_int;
struct sigaction g_previous_term;

extern "C" void note_signal(int signal) {
    volatile std::sig_atomic_t& seen = signal == SIGINT ? g_seen_int : g_seen_term;
    if (seen != 0) {
        // The second of a kind ends the process as the signal does, without leaving a
        // half-written temporary file behind.
        remove_pending_temp();
        std::signal(signal, SIG_DFL);
        std::raise(signal);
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
}

StopSignals::~StopSignals() {
    sigaction(SIGINT, &g_previous_int, nullptr);
    sigaction(SIGTERM, &g_previous_term, nullptr);
}

int StopSignals::received() const { return g_received; }

}  // namespace fuzzytune
