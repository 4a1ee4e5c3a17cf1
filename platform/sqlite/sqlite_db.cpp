// SQLite connections, transactions and statements for the layer's stores.
#include "platform/sqlite/sqlite_db.h"

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <new>

namespace {

// A concurrent run holds the write lock only for a short transaction; a
// few seconds cover a slow disk without hanging forever on a stuck peer.
constexpr int kBusyTimeoutMs = 5000;
constexpr int kRetryMs = 5;

// The write-ahead log is copied into the database when a commit leaves
// it longer than this many pages (32 MiB): a page that many commits
// changed is then written to the database once.
constexpr int kCheckpointPages = 8192;
// At the end of a run, a log of this many pages (4 MiB) or more is copied
// and emptied; a shorter one is left to a later checkpoint, so that a
// short run costs no fsync, which on a disk takes longer than all its
// records.
constexpr int kEndCheckpointPages = 1024;

// A query or a long run touches pages all over the store's B-trees; a
// cache that holds them all reads each page once. Memory is taken only as
// pages are read.
constexpr const char* kCacheSize = "PRAGMA cache_size = -65536";

// The SQL side of a sql_text_function: its text result is handed to SQLite
// to copy.
void callTextFunction(sqlite3_context* context, int, sqlite3_value** arguments)
{
    if (sqlite3_value_type(arguments[0]) != SQLITE_TEXT) {
        sqlite3_result_null(context);
        return;
    }
    const unsigned char* text = sqlite3_value_text(arguments[0]);
    int size = sqlite3_value_bytes(arguments[0]);
    if (text == nullptr) {
        sqlite3_result_error_nomem(context);
        return;
    }
    auto apply = reinterpret_cast<const sql_text_function*>(sqlite3_user_data(context))->apply;
    std::optional<std::string> result;
    try {
        result = apply(std::string_view(reinterpret_cast<const char*>(text),
                                        static_cast<size_t>(size)));
    } catch (const std::bad_alloc&) {
        sqlite3_result_error_nomem(context);
        return;
    }
    if (!result)
        sqlite3_result_null(context);
    else
        sqlite3_result_text64(context, result->data(), result->size(), SQLITE_TRANSIENT,
                              SQLITE_UTF8);
}

// Called after each commit of the connection with the pages in the log.
int noteLogPages(void* database, sqlite3* db, const char* name, int pages)
{
    *static_cast<int*>(database) = pages;
    if (pages >= kCheckpointPages)
        sqlite3_wal_checkpoint_v2(db, name, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
    return SQLITE_OK;
}

struct result_errno {
    int code;  // primary SQLite result code
    int error;
};

// What the system would have said, for results that carry no errno.
constexpr result_errno kResultErrnos[] = {
    {SQLITE_CORRUPT, EUCLEAN},
    {SQLITE_NOTADB, EUCLEAN},
    {SQLITE_FULL, ENOSPC},
    {SQLITE_NOMEM, ENOMEM},
    {SQLITE_BUSY, EBUSY},
    {SQLITE_LOCKED, EBUSY},
    {SQLITE_READONLY, EROFS},
    {SQLITE_PERM, EACCES},
    {SQLITE_AUTH, EACCES},
    {SQLITE_TOOBIG, E2BIG},
    {SQLITE_RANGE, EINVAL},
    {SQLITE_MISMATCH, EINVAL},
};

// Only these results come from a failed system call, so only for them is
// SQLite's last errno about this failure and not an older probe.
bool carriesSystemErrno(int code)
{
    return code == SQLITE_IOERR || code == SQLITE_CANTOPEN || code == SQLITE_FULL;
}

int errnoForResult(sqlite3* db, int code)
{
    int primary = code & 0xff;
    if (carriesSystemErrno(primary) && db != nullptr && sqlite3_system_errno(db) > 0)
        return sqlite3_system_errno(db);
    for (const result_errno& entry : kResultErrnos) {
        if (entry.code == primary)
            return entry.error;
    }
    return EIO;
}

// The status for SQLite result `code` on `db` (sqlite_db.h says which);
// B_OK for success.
status_t sqliteStatus(sqlite3* db, int code)
{
    if (code == SQLITE_OK || code == SQLITE_DONE || code == SQLITE_ROW)
        return B_OK;
    return statusFromErrno(errnoForResult(db, code));
}

// A file URI for `path` with `query`: the characters a URI gives a
// meaning of its own are escaped.
std::string fileUri(const std::string& path, const char* query)
{
    std::string uri = "file:";
    for (char c : path) {
        if (c == '%' || c == '?' || c == '#') {
            static const char kHex[] = "0123456789ABCDEF";
            uri += '%';
            uri += kHex[static_cast<unsigned char>(c) >> 4];
            uri += kHex[static_cast<unsigned char>(c) & 0xf];
        } else {
            uri += c;
        }
    }
    return uri + query;
}

}  // namespace

SqliteDatabase::~SqliteDatabase()
{
    Close();
}

status_t SqliteDatabase::Open(const std::string& path, std::span<const char* const> schema,
                              std::span<const sql_text_function> functions)
{
    status_t status = OpenAsIs(path);
    if (status == B_OK && sqlite3_db_readonly(fDb, "main") == 1)
        status = statusFromErrno(access(path.c_str(), W_OK) != 0 ? errno : EROFS);
    if (status == B_OK)
        status = Configure();
    if (status == B_OK)
        status = DefineFunctions(functions);
    if (status == B_OK)
        status = Migrate(schema);
    if (status != B_OK)
        Close();
    return status;
}

status_t SqliteDatabase::OpenAsIs(const std::string& path)
{
    Close();
    // Without SQLITE_OPEN_CREATE: the caller decides whether a store may
    // come into being, and a missing file is an error here. One thread
    // uses each connection, so SQLite's own locking is not needed.
    int code = sqlite3_open_v2(path.c_str(), &fDb, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX,
                               nullptr);
    status_t status = sqliteStatus(fDb, code);
    if (status != B_OK)
        Close();
    return status;
}

status_t SqliteDatabase::OpenForReading(const std::string& path, size_t schemaVersion)
{
    status_t status = OpenReadOnly(path.c_str(), SQLITE_OPEN_READONLY, schemaVersion);
    // Reading a database in write-ahead-log mode takes its shared-memory
    // file, which a folder that takes no new files cannot get when the
    // last connection removed it with the log. Without a log the database
    // file holds every commit, and is read as it is: a writer that comes
    // meanwhile writes to a new log, not to it, until it copies the log
    // back, and a page read then at worst fails the read as damaged.
    struct stat info;
    if (status != B_OK && stat((path + "-wal").c_str(), &info) != 0 && errno == ENOENT)
        status = OpenReadOnly(fileUri(path, "?immutable=1").c_str(),
                              SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, schemaVersion);
    return status;
}

status_t SqliteDatabase::OpenReadOnly(const char* name, int flags, size_t schemaVersion)
{
    Close();
    int code = sqlite3_open_v2(name, &fDb, flags | SQLITE_OPEN_NOMUTEX, nullptr);
    status_t status = sqliteStatus(fDb, code);
    if (status == B_OK) {
        sqlite3_busy_timeout(fDb, kBusyTimeoutMs);
        status = RunStatement(kCacheSize);
    }
    if (status == B_OK)
        status = CheckVersion(schemaVersion);
    if (status != B_OK)
        Close();
    return status;
}

void SqliteDatabase::Close()
{
    // sqlite3_close_v2 waits for statements still prepared; the owners of
    // statements finalise them before the database goes.
    sqlite3_close_v2(fDb);
    fDb = nullptr;
}

// A truncating checkpoint waits for the other connections through the
// busy handler; with no timeout it fails at once when one is there, and
// a passive one then copies what the readers allow.
void SqliteDatabase::CheckpointIfIdle()
{
    if (fDb == nullptr || fLogPages < kEndCheckpointPages)
        return;
    sqlite3_busy_timeout(fDb, 0);
    int code = sqlite3_wal_checkpoint_v2(fDb, "main", SQLITE_CHECKPOINT_TRUNCATE, nullptr,
                                         nullptr);
    if (code != SQLITE_OK)
        sqlite3_wal_checkpoint_v2(fDb, "main", SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
    sqlite3_busy_timeout(fDb, kBusyTimeoutMs);
}

bool SqliteDatabase::IsOpen() const
{
    return fDb != nullptr;
}

int64_t SqliteDatabase::Changes() const
{
    return sqlite3_changes64(fDb);
}

status_t SqliteDatabase::RunStatement(const char* sql)
{
    return sqliteStatus(fDb, sqlite3_exec(fDb, sql, nullptr, nullptr, nullptr));
}

// WAL lets readers go on while a run writes, and with synchronous=NORMAL a
// commit costs no fsync yet is never lost when the process dies; a power
// failure may lose the commits since the last checkpoint but leaves the
// file consistent.
status_t SqliteDatabase::Configure()
{
    sqlite3_busy_timeout(fDb, kBusyTimeoutMs);
    // The log is copied into the database once it holds kCheckpointPages,
    // not at every close.
    sqlite3_db_config(fDb, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    fLogPages = 0;
    sqlite3_wal_hook(fDb, noteLogPages, &fLogPages);
    status_t status = UseWriteAheadLog();
    if (status == B_OK)
        status = RunStatement("PRAGMA synchronous = NORMAL");
    if (status == B_OK)
        status = RunStatement("PRAGMA foreign_keys = ON");
    if (status == B_OK)
        status = RunStatement(kCacheSize);
    return status;
}

// SQLite keeps a pointer to each record, its user data, for as long as the
// connection lives: the records are a static table of the caller's.
status_t SqliteDatabase::DefineFunctions(std::span<const sql_text_function> functions)
{
    for (const sql_text_function& function : functions) {
        int code = sqlite3_create_function_v2(
            fDb, function.name, 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS,
            const_cast<sql_text_function*>(&function), callTextFunction, nullptr, nullptr,
            nullptr);
        if (code != SQLITE_OK)
            return sqliteStatus(fDb, code);
    }
    return B_OK;
}

// Turning a new file to WAL needs it to itself for a moment. Two processes
// that open it at once can each hold the other off; SQLite then reports
// that deadlock at once instead of waiting, and trying again settles it.
status_t SqliteDatabase::UseWriteAheadLog()
{
    for (int waited = 0;; waited += kRetryMs) {
        SqliteStatement journal(*this, "PRAGMA journal_mode = WAL");
        if (journal.Next())
            return journal.Text(0) == "wal" ? B_OK : statusFromErrno(EROFS);
        if (journal.Status() != statusFromErrno(EBUSY) || waited >= kBusyTimeoutMs)
            return journal.Status() != B_OK ? journal.Status() : statusFromErrno(EIO);
        sqlite3_sleep(kRetryMs);
    }
}

status_t SqliteDatabase::Migrate(std::span<const char* const> schema)
{
    SqliteStatement version(*this, "PRAGMA user_version");
    if (!version.Next())
        return version.Status();
    int64_t current = version.Integer(0);
    version.Reset();
    if (current == static_cast<int64_t>(schema.size()))
        return B_OK;
    if (current > static_cast<int64_t>(schema.size()))
        return statusFromErrno(ENOTSUP);

    SqliteTransaction transaction(this);
    if (transaction.Status() != B_OK)
        return transaction.Status();
    // Another process may have migrated while we waited for the lock.
    if (!version.Next())
        return version.Status();
    current = version.Integer(0);
    version.Reset();
    for (size_t step = current; step < schema.size(); step++) {
        status_t status = RunStatement(schema[step]);
        if (status != B_OK)
            return status;
    }
    return transaction.Commit();
}

status_t SqliteDatabase::CheckVersion(size_t schemaVersion)
{
    SqliteStatement version(*this, "PRAGMA user_version");
    if (!version.Next())
        return version.Status() != B_OK ? version.Status() : statusFromErrno(EIO);
    int64_t current = version.Integer(0);
    if (current > static_cast<int64_t>(schemaVersion))
        return statusFromErrno(ENOTSUP);
    return current == static_cast<int64_t>(schemaVersion) ? B_OK : statusFromErrno(EROFS);
}

SqliteTransaction::SqliteTransaction(SqliteDatabase* database)
    : SqliteTransaction(database, key_checks::on)
{
}

// The setting is read when a statement is prepared, and changing it
// makes SQLite prepare the statements again: outside a transaction only.
SqliteTransaction::SqliteTransaction(SqliteDatabase* database, key_checks checks)
    : fDb(database->fDb), fChecksOff(checks == key_checks::off)
{
    fStatus = B_OK;
    if (fChecksOff)
        fStatus = database->RunStatement("PRAGMA foreign_keys = OFF");
    if (fStatus == B_OK)
        fStatus = database->RunStatement("BEGIN IMMEDIATE");
    fOpen = fStatus == B_OK;
    if (!fOpen)
        RestoreChecks();
}

SqliteTransaction::~SqliteTransaction()
{
    if (!fOpen)
        return;
    sqlite3_exec(fDb, "ROLLBACK", nullptr, nullptr, nullptr);
    RestoreChecks();
}

status_t SqliteTransaction::Status() const
{
    return fStatus;
}

status_t SqliteTransaction::Commit()
{
    if (!fOpen)
        return fStatus;
    status_t status = sqliteStatus(fDb, sqlite3_exec(fDb, "COMMIT", nullptr, nullptr, nullptr));
    // A failed COMMIT leaves the transaction open; the destructor rolls
    // it back so that the connection is usable again.
    if (status == B_OK) {
        fOpen = false;
        RestoreChecks();
    }
    return status;
}

void SqliteTransaction::RestoreChecks()
{
    if (fChecksOff)
        sqlite3_exec(fDb, "PRAGMA foreign_keys = ON", nullptr, nullptr, nullptr);
}

SqliteStatement::SqliteStatement(const SqliteDatabase& database, const char* sql)
    : fDb(database.fDb)
{
    int code = sqlite3_prepare_v3(fDb, sql, -1, SQLITE_PREPARE_PERSISTENT, &fStatement, nullptr);
    fPrepareStatus = sqliteStatus(fDb, code);
    fStatus = fPrepareStatus;
}

SqliteStatement::~SqliteStatement()
{
    sqlite3_finalize(fStatement);
}

status_t SqliteStatement::Status() const
{
    return fStatus;
}

void SqliteStatement::NoteFailure(int code)
{
    if (fStatus == B_OK)
        fStatus = sqliteStatus(fDb, code);
}

SqliteStatement& SqliteStatement::Bind(int index, std::string_view text)
{
    BindText(index, text, SQLITE_TRANSIENT);
    return *this;
}

SqliteStatement& SqliteStatement::BindUncopied(int index, std::string_view text)
{
    BindText(index, text, SQLITE_STATIC);
    return *this;
}

void SqliteStatement::BindText(int index, std::string_view text, void (*destructor)(void*))
{
    if (fStatement == nullptr)
        return;
    // Never null, also for an empty text: NULL is a different value.
    const char* data = text.data() != nullptr ? text.data() : "";
    int code = sqlite3_bind_text(fStatement, index, data, static_cast<int>(text.size()),
                                 destructor);
    if (code != SQLITE_OK)
        NoteFailure(code);
}

SqliteStatement& SqliteStatement::Bind(int index, int64_t value)
{
    if (fStatement != nullptr) {
        int code = sqlite3_bind_int64(fStatement, index, value);
        if (code != SQLITE_OK)
            NoteFailure(code);
    }
    return *this;
}

status_t SqliteStatement::Run()
{
    while (Next()) {
    }
    status_t status = fStatus;
    Reset();
    return status;
}

bool SqliteStatement::Next()
{
    if (fStatus != B_OK)
        return false;
    int code = sqlite3_step(fStatement);
    if (code == SQLITE_ROW)
        return true;
    if (code != SQLITE_DONE)
        NoteFailure(code);
    return false;
}

int SqliteStatement::Columns() const
{
    return sqlite3_column_count(fStatement);
}

std::string_view SqliteStatement::Text(int column) const
{
    const unsigned char* text = sqlite3_column_text(fStatement, column);
    if (text == nullptr)
        return {};
    return std::string_view(reinterpret_cast<const char*>(text),
                            static_cast<size_t>(sqlite3_column_bytes(fStatement, column)));
}

int64_t SqliteStatement::Integer(int column) const
{
    return sqlite3_column_int64(fStatement, column);
}

bool SqliteStatement::IsNull(int column) const
{
    return sqlite3_column_type(fStatement, column) == SQLITE_NULL;
}

bool SqliteStatement::IsInteger(int column) const
{
    return sqlite3_column_type(fStatement, column) == SQLITE_INTEGER;
}

void SqliteStatement::Reset()
{
    if (fStatement == nullptr)
        return;
    sqlite3_reset(fStatement);
    sqlite3_clear_bindings(fStatement);
    fStatus = fPrepareStatus;
}
