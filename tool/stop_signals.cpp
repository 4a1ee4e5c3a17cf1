// The stop flag: the handler stores the signal's number and does nothing
// else, so that it is safe whatever the run was doing when it came.
#include "tool/stop_signals.h"

#include <signal.h>

namespace {

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGPIPE};

volatile sig_atomic_t gStopSignal = 0;

void noteStopSignal(int signal)
{
    if (gStopSignal == 0)
        gStopSignal = signal;
}

}  // namespace

void catchStopSignals()
{
    struct sigaction action {};
    action.sa_handler = noteStopSignal;
    sigemptyset(&action.sa_mask);
    // Restarted calls: a signal between two files must not turn a read or
    // a write in progress into a failure the tool would report.
    action.sa_flags = SA_RESTART;
    for (int signal : kStopSignals) {
        // A signal the process was started with ignored stays ignored, as
        // the one who started it asked (a background job ignores SIGINT).
        struct sigaction current {};
        if (sigaction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_IGN)
            continue;
        sigaction(signal, &action, nullptr);
    }
}

void addStopSignals(sigset_t* set)
{
    for (int signal : kStopSignals)
        sigaddset(set, signal);
}

bool stopRequested()
{
    return gStopSignal != 0;
}

void endIfStopRequested()
{
    int signal = gStopSignal;
    if (signal == 0)
        return;
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
    raise(signal);
}
