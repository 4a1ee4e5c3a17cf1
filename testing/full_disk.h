// A program run on a full disk: the SQLite store it writes is given no room
// to grow, in the child process alone.
#pragma once

#include <string>

#include "testing/run_tool.h"

// A child_setup (run_tool.h) that leaves the SQLite store at `store` (in
// write-ahead-log mode) no room to grow: as root, in a mount namespace of
// the child's own, a tmpfs over the store's folder that holds copies of
// its files and is filled up to the last page; otherwise a limit on the
// size of every file the child writes at the size of the store's log (at
// least 4 KiB, for the messages), with SIGXFSZ ignored, so that the next
// commit fails with EFBIG. Sets `reason` to the system's text for the
// failure the program meets.
child_setup noRoomForStore(const std::string& store, std::string* reason);
