// Where the layer keeps its own databases: the folder "stampel" under the
// user's data home, $XDG_DATA_HOME, or ~/.local/share when that is unset,
// empty or not an absolute path (as the XDG base directory rules say).
#pragma once

#include <string>

#include "platform/support/status.h"

// Sets `path` to the data file `fileName` in the layer's folder; fails
// with B_ENTRY_NOT_FOUND when neither XDG_DATA_HOME nor HOME is usable.
status_t dataFilePath(const char* fileName, std::string* path);

// Makes sure the folder of data file `path` exists, making it and its
// parents (mode 0700) where missing, and that a database can live there:
// the file can be opened for writing (it is created, empty, when absent)
// and the folder takes new files. Returns B_OK or the system's reason.
status_t prepareDataFile(const std::string& path);
