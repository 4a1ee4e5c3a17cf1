// Ending a run between two files: SIGINT, SIGTERM and SIGPIPE, once
// caught, only note that the run is to stop; the tool stops at the next
// file, finishes its work (the waiting index records) and then ends as the
// signal would have ended it.
#pragma once

#include <signal.h>

// Makes SIGINT, SIGTERM and SIGPIPE set the stop flag and nothing else
// from now on; one that the process was started with ignored stays
// ignored. A write to a closed pipe then fails with EPIPE instead of
// ending the process. Interrupted system calls are restarted.
void catchStopSignals();

// Adds the three signals to `set`, for a wait that only they may end
// (ppoll with them blocked outside it).
void addStopSignals(sigset_t* set);

// True once one of the three signals came.
bool stopRequested();

// When one of them came: restores the signal's default action and raises
// it, so that the process ends with the status that signal gives; returns
// only when none came.
void endIfStopRequested();
