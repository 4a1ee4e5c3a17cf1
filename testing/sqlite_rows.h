// Reading the layer's SQLite files in tests straight through the SQLite
// C API, so that the tests check what is on disk and not what the layer
// says it stored.
#pragma once

#include <string>
#include <vector>

using sqlite_row = std::vector<std::string>;

// The rows `sql` gives on the database file `path`, opened read-only,
// every column as text ("NULL" for a NULL); a failure gives one row
// "error: " and SQLite's message.
std::vector<sqlite_row> sqliteRows(const std::string& path, const std::string& sql);
