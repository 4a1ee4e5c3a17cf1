// The layer's SQLite databases: a connection per object, write-ahead log,
// a busy timeout, foreign keys, and a schema brought to its current
// version (PRAGMA user_version) when the file is opened. Every statement
// is prepared once and takes its values as bound parameters.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/support/status.h"

// Declared only, for the members below: <sqlite3.h> stays in this folder,
// and no caller reaches SQLite but through these classes.
struct sqlite3;
struct sqlite3_stmt;

// Every failure below is a status: the system's errno where SQLite met
// one, EUCLEAN for a damaged file or one that holds no database, EBUSY
// when another process kept the database locked beyond the busy timeout,
// EIO when nothing better is known.

// A function of one argument that the SQL of a database (its schema steps
// among it) may call by `name`: `apply` takes the argument's text and
// gives the result's, or nothing for NULL. An argument that is not a
// text gives NULL. It must give the same result for the same text, as
// SQLite may use it in indices.
struct sql_text_function {
    const char* name;
    std::optional<std::string> (*apply)(std::string_view text);
};

class SqliteDatabase {
public:
    SqliteDatabase() = default;
    ~SqliteDatabase();
    SqliteDatabase(const SqliteDatabase&) = delete;
    SqliteDatabase& operator=(const SqliteDatabase&) = delete;

    // Opens the existing database file `path` for reading and writing and
    // brings its schema to version schema.size(): step i, fixed SQL that
    // ends by setting user_version to i + 1, turns version i into i + 1,
    // all in one transaction. `functions` (a table that lives as long
    // as the connection) are defined first, for the steps and every later
    // statement. Fails with the
    // status of SQLite's failure, with EROFS (or the system's reason) when
    // the file cannot be written, and with ENOTSUP for a schema newer than
    // `schema` knows, which is left as it is.
    status_t Open(const std::string& path, std::span<const char* const> schema,
                  std::span<const sql_text_function> functions = {});
    // Opens the existing database file `path` (":memory:": a new, empty
    // one in memory) for reading and writing as it is: no schema step and
    // none of the settings above, for code that looks at a file as it
    // lies on disk. B_OK, or the status of SQLite's failure.
    status_t OpenAsIs(const std::string& path);
    // Opens the existing database file `path`, which this process may read
    // but not write, for reading only, with the busy timeout: every write
    // then fails with EROFS. Its schema must be at version
    // `schemaVersion` already: ENOTSUP for a newer one, EROFS for an older
    // one, which only a writer can bring forward; else the status of
    // SQLite's failure. A database without a write-ahead log, in a folder
    // that takes no new files, is read as it is (SQLite's immutable
    // opening): no shared-memory file can be made there.
    status_t OpenForReading(const std::string& path, size_t schemaVersion);
    // Closes the connection; Open may follow again.
    void Close();
    // For the end of a run: when this connection's commits left the
    // write-ahead log 4 MiB long or longer, copies it into the database
    // file and truncates it if no other connection is reading or writing,
    // else copies what it can without waiting. Never waits and never
    // fails: a log left behind is copied by a later checkpoint.
    void CheckpointIfIdle();
    bool IsOpen() const;
    // How many rows the last INSERT, UPDATE or DELETE run on this
    // connection inserted, changed or deleted (an upsert that did nothing:
    // 0).
    int64_t Changes() const;

private:
    friend class SqliteTransaction;
    friend class SqliteStatement;

    status_t Configure();
    status_t DefineFunctions(std::span<const sql_text_function> functions);
    status_t UseWriteAheadLog();
    status_t Migrate(std::span<const char* const> schema);
    status_t CheckVersion(size_t schemaVersion);
    status_t OpenReadOnly(const char* name, int flags, size_t schemaVersion);
    status_t RunStatement(const char* sql);

    sqlite3* fDb = nullptr;
    int fLogPages = 0;  // in the write-ahead log after our last commit
};

// A write transaction, begun at once (BEGIN IMMEDIATE, so that waiting for
// another writer happens here, under the busy timeout) and rolled back on
// destruction unless committed.
class SqliteTransaction {
public:
    // Whether the statements of the transaction check foreign keys.
    enum class key_checks { on, off };
    explicit SqliteTransaction(SqliteDatabase* database);
    // With key_checks::off, no statement of the transaction checks or
    // follows a foreign key (the caller checks what its writes refer
    // to); a statement that inserts many rows without updating any then
    // keeps no journal of its own. The checks are back when it ends.
    SqliteTransaction(SqliteDatabase* database, key_checks checks);
    ~SqliteTransaction();
    SqliteTransaction(const SqliteTransaction&) = delete;
    SqliteTransaction& operator=(const SqliteTransaction&) = delete;

    // The status of BEGIN; nothing may be written when it failed.
    status_t Status() const;
    // Commits; returns B_OK or why the changes were not kept.
    status_t Commit();

private:
    void RestoreChecks();

    sqlite3* fDb;
    bool fChecksOff;
    status_t fStatus;
    bool fOpen = false;
};

// One prepared statement of SQL with `?N` parameters: values are bound,
// never written into its text.
class SqliteStatement {
public:
    // Prepares `sql` on `database`, to be kept (reset after each use).
    SqliteStatement(const SqliteDatabase& database, const char* sql);
    ~SqliteStatement();
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;

    // B_OK, or the first failure of preparing, binding or stepping.
    status_t Status() const;

    // Bind parameter `index` (from 1) to a text, copied, or an integer;
    // each returns the statement so that calls chain.
    SqliteStatement& Bind(int index, std::string_view text);
    SqliteStatement& Bind(int index, int64_t value);
    // Binds a text without copying it: it must stay as it is until the
    // statement is run or reset.
    SqliteStatement& BindUncopied(int index, std::string_view text);

    // Runs a statement that gives no rows and resets it; B_OK or why not.
    status_t Run();
    // Steps to the next row: true for a row, false at the end or on
    // failure (Status tells which). Reset ends the rows early.
    bool Next();
    // How many columns each row has.
    int Columns() const;
    // Columns of the current row, from 0; a text stays valid until the
    // next step.
    std::string_view Text(int column) const;
    int64_t Integer(int column) const;
    bool IsNull(int column) const;
    // True when the column holds an integer, not a text or another type.
    bool IsInteger(int column) const;
    // Ready for new bindings and another run; Status becomes B_OK again
    // when preparing succeeded.
    void Reset();

private:
    void NoteFailure(int code);
    void BindText(int index, std::string_view text, void (*destructor)(void*));

    sqlite3* fDb;
    sqlite3_stmt* fStatement = nullptr;
    status_t fPrepareStatus;
    status_t fStatus;
};
