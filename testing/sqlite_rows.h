// Reading the layer's SQLite files in tests as they lie on disk (opened
// as they are, with none of the layer's schema steps or settings), so
// that the tests check what is on disk and not what the layer says it
// stored; and holding one locked, as a writer that never ends or that
// commits when the test says.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/sqlite/sqlite_db.h"

using sqlite_row = std::vector<std::string>;

// The rows `sql` gives on the existing database file `path`, every column
// as text ("NULL" for a NULL); a failure gives one row "error: " and the
// reason. The file is opened for writing too: reading a log that a killed
// process left needs SQLite to recover it first.
std::vector<sqlite_row> sqliteRows(const std::string& path, const std::string& sql);

// Holds the write lock of the existing database file `path` (BEGIN
// IMMEDIATE on a connection of its own) for as long as it lives.
class DatabaseWriteLock {
public:
    explicit DatabaseWriteLock(const std::string& path);
    DatabaseWriteLock(const DatabaseWriteLock&) = delete;
    DatabaseWriteLock& operator=(const DatabaseWriteLock&) = delete;

    bool Held() const;
    // Runs `sql` in the held transaction and commits it, which lets the
    // lock go: another writer's commit at a moment of the test's choosing.
    // False when either failed.
    bool Commit(const std::string& sql);

private:
    SqliteDatabase fDatabase;
    std::unique_ptr<SqliteTransaction> fTransaction;
};
