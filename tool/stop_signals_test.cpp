// The stop signals: noted, not acted on, until the run ends with them;
// one ignored from the start stays ignored.
#include "tool/stop_signals.h"

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include <gtest/gtest.h>

TEST(StopSignals, ASignalIsNotedAndEndsTheRunOnlyWhenAsked)
{
    for (int signal : {SIGINT, SIGTERM, SIGPIPE}) {
        EXPECT_EXIT({
            catchStopSignals();
            bool before = stopRequested();
            raise(signal);
            // Still running: a write to a closed pipe fails instead.
            int ends[2];
            bool pipeFails = pipe(ends) == 0 && close(ends[0]) == 0
                && write(ends[1], "x", 1) < 0;
            if (before || !stopRequested() || !pipeFails)
                _exit(1);
            endIfStopRequested();
            _exit(2);
        }, testing::KilledBySignal(signal), "") << signal;
    }
}

TEST(StopSignals, WithoutASignalTheRunGoesOn)
{
    EXPECT_EXIT({
        catchStopSignals();
        endIfStopRequested();
        _exit(stopRequested() ? 1 : 0);
    }, testing::ExitedWithCode(0), "");
}

TEST(StopSignals, ASignalIgnoredFromTheStartStaysIgnored)
{
    EXPECT_EXIT({
        signal(SIGINT, SIG_IGN);
        catchStopSignals();
        raise(SIGINT);
        _exit(stopRequested() ? 1 : 0);
    }, testing::ExitedWithCode(0), "");
}
