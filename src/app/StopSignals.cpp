/*
 * Turns stop signals into a number a run can poll through received(), or, under EndingSignals,
 * ends the process on them at once. Both constructors install their handlers through take, which
 * records each action it replaces, and both destructors put those actions back through give_back.
 * The records are static and shared by the two types, so only one object of either may be alive at
 * a time.
 */
#include "app/StopSignals.hpp"

#include <csignal>
#include <cstring>

#include "base/StopSignalList.hpp"
#include "io/files/PendingTemp.hpp"

namespace fuzzytune {

namespace {
#ifdef _NSIG
constexpr int kSignalCount = _NSIG;
#else
constexpr int kSignalCount = 65;
#endif

// A signal handler can only reach static storage.
volatile std::sig_atomic_t g_received = 0;
volatile std::sig_atomic_t g_seen[kSignalCount];
// An entry means something only while g_taken holds true for the same signal.
struct sigaction g_previous[kSignalCount];
bool g_taken[kSignalCount];

// Ends the process as `signal` does, without leaving a half-written temporary file behind.
void end_at_once(int signal) {
    remove_pending_temp();
    std::signal(signal, SIG_DFL);
    // Inside a handler the signal is blocked, so this raise stays pending and the default action
    // follows once the handler returns.
    std::raise(signal);
}

extern "C" void end_now(int signal) { end_at_once(signal); }

// Repeats are counted per signal: a SIGTERM after a first SIGINT only replaces g_received, while a
// second SIGINT ends the process.
extern "C" void note_signal(int signal) {
    // Only the user's own signals insist: a scheduler or a CPU limit may send its signal
    // again before the run reaches the boundary.
    if (g_seen[signal] != 0 && (signal == SIGINT || signal == SIGTERM)) {
        end_at_once(signal);
        return;
    }
    g_seen[signal] = 1;
    g_received = signal;
}

void take(int signal, void (*handler)(int), bool always) {
    if (signal <= 0 || signal >= kSignalCount) {
        return;
    }
    struct sigaction previous {};
    if (sigaction(signal, nullptr, &previous) != 0) {
        return;
    }
    // Other signals keep an inherited SIG_IGN (nohup, a background job) or a handler of
    // someone else's, such as a profiler's.
    const bool is_default = (previous.sa_flags & SA_SIGINFO) == 0 && previous.sa_handler == SIG_DFL;
    if (!always && !is_default) {
        return;
    }
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    // Lets many system calls that a signal interrupts resume instead of failing with EINTR.
    action.sa_flags = SA_RESTART;
    if (sigaction(signal, &action, nullptr) == 0) {
        // Recorded only once the handler is in place, so give_back restores nothing that was not
        // replaced.
        g_previous[signal] = previous;
        g_taken[signal] = true;
    }
}
}  // namespace

StopSignals::StopSignals() {
    // Cleared before any handler is installed, or a signal arriving early could be wiped out.
    g_received = 0;
    for (int signal = 0; signal < kSignalCount; ++signal) {
        g_seen[signal] = 0;
        g_taken[signal] = false;
    }
    for_each_boundary_signal(
        [](int signal) { take(signal, note_signal, signal == SIGINT || signal == SIGTERM); });
    for_each_immediate_signal([](int signal) { take(signal, end_now, false); });
}

namespace {
void give_back() {
    for (int signal = 0; signal < kSignalCount; ++signal) {
        if (g_taken[signal]) {
            sigaction(signal, &g_previous[signal], nullptr);
            g_taken[signal] = false;
        }
    }
}
}  // namespace

StopSignals::~StopSignals() { give_back(); }

EndingSignals::EndingSignals() {
    // g_seen and g_received are left alone, since end_now uses neither.
    for (int signal = 0; signal < kSignalCount; ++signal) {
        g_taken[signal] = false;
    }
    for_each_boundary_signal([](int signal) { take(signal, end_now, signal == SIGINT || signal == SIGTERM); });
    for_each_immediate_signal([](int signal) { take(signal, end_now, false); });
}

EndingSignals::~EndingSignals() { give_back(); }

int StopSignals::received() const { return g_received; }

std::string signal_name(int signal) {
    static const struct {
        int number;
        const char* name;
    } kNames[] = {{SIGHUP, "SIGHUP"},   {SIGINT, "SIGINT"},   {SIGQUIT, "SIGQUIT"},     {SIGTERM, "SIGTERM"},
                  {SIGUSR1, "SIGUSR1"}, {SIGUSR2, "SIGUSR2"}, {SIGALRM, "SIGALRM"},     {SIGVTALRM, "SIGVTALRM"},
                  {SIGPROF, "SIGPROF"}, {SIGXCPU, "SIGXCPU"}, {SIGIO, "SIGIO"},         {SIGPIPE, "SIGPIPE"},
#ifdef SIGPWR
                  {SIGPWR, "SIGPWR"},
#endif
#ifdef SIGSTKFLT
                  {SIGSTKFLT, "SIGSTKFLT"},
#endif
    };
    for (const auto& known : kNames) {
        if (known.number == signal) {
            return known.name;
        }
    }
#if defined(SIGRTMIN) && defined(SIGRTMAX)
    // Real-time signals are named by their distance from SIGRTMIN, so the third one above it reads
    // "SIGRTMIN+3".
    if (signal >= SIGRTMIN && signal <= SIGRTMAX) {
        return signal == SIGRTMIN ? std::string("SIGRTMIN") : "SIGRTMIN+" + std::to_string(signal - SIGRTMIN);
    }
#endif
    return "signal " + std::to_string(signal);
}

}  // namespace fuzzytune
