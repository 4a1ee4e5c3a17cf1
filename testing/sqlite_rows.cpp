/*
 * Reads query results as plain text rows and holds a write transaction open for tests. Both open
 * the database with OpenAsIs; sqliteRows turns a failure into a row of its own, while the lock
 * reports it through Held.
 */
#include "testing/sqlite_rows.h"

namespace {

sqlite_row currentRow(const SqliteStatement& statement)
{
    sqlite_row row;
    for (int column = 0; column < statement.Columns(); column++)
        row.push_back(statement.IsNull(column) ? "NULL" : std::string(statement.Text(column)));
    return row;
}

std::vector<sqlite_row> failure(status_t status)
{
    return {{std::string("error: ") + platform::strerror(status)}};
}

}  // namespace

std::vector<sqlite_row> sqliteRows(const std::string& path, const std::string& sql)
{
    SqliteDatabase database;
    status_t status = database.OpenAsIs(path);
    if (status != B_OK)
        return failure(status);
    SqliteStatement statement(database, sql.c_str());
    std::vector<sqlite_row> rows;
    while (statement.Next())
        rows.push_back(currentRow(statement));
    // Next stops the loop at the end of the rows and on an error alike, so the status decides.
    // Rows read before an error are dropped.
    if (statement.Status() != B_OK)
        return failure(statement.Status());
    return rows;
}

DatabaseWriteLock::DatabaseWriteLock(const std::string& path)
{
    if (fDatabase.OpenAsIs(path) == B_OK)
        fTransaction = std::make_unique<SqliteTransaction>(&fDatabase);
}

bool DatabaseWriteLock::Held() const
{
    return fTransaction != nullptr && fTransaction->Status() == B_OK;
}

bool DatabaseWriteLock::Commit(const std::string& sql)
{
    if (!Held())
        return false;
    bool committed = SqliteStatement(fDatabase, sql.c_str()).Run() == B_OK
        && fTransaction->Commit() == B_OK;
    // Dropping the transaction makes Held false, so a second Commit is refused.
    if (committed)
        fTransaction.reset();
    return committed;
}
