// What an index store should hold for a tree of files, worked out from the
// files' raw extended attributes alone, to hold against what the store
// holds (indexRowsBelow, test_library.h).
#pragma once

#include <string>
#include <vector>

#include "testing/sqlite_rows.h"

// The entries that the indices of the store at `store` call for, for the
// regular files below `root`: one per file and index whose attribute holds
// a value of the index's type (a text up to its first NUL, a number of 4
// bytes), each as indexRowsBelow gives it (the path relative to `root`,
// the index name, the value as text), sorted.
std::vector<sqlite_row> indexRowsOfFiles(const std::string& store, const std::string& root);
