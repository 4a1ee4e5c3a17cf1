// Threads that take none of the signals sent to the process, so that a
// stop signal (tool/stop_signals.h) always reaches the thread that acts
// on it.
#pragma once

#include <functional>
#include <thread>

// Starts `run` on a new thread that blocks every signal but those that
// faults raise (a fault on it ends the run as it would on the main thread,
// and the sanitizers see it). Throws std::system_error when the system
// gives no more threads, as std::thread does.
std::thread startQuietThread(std::function<void()> run);
