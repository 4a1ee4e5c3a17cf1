#include "testing/sqlite_rows.h"

#include <sqlite3.h>

namespace {

sqlite_row currentRow(sqlite3_stmt* statement)
{
    sqlite_row row;
    for (int column = 0; column < sqlite3_column_count(statement); column++) {
        const unsigned char* text = sqlite3_column_text(statement, column);
        row.push_back(text == nullptr ? "NULL" : reinterpret_cast<const char*>(text));
    }
    return row;
}

}  // namespace

std::vector<sqlite_row> sqliteRows(const std::string& path, const std::string& sql)
{
    sqlite3* db = nullptr;
    sqlite3_stmt* statement = nullptr;
    std::vector<sqlite_row> rows;
    int code = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
    if (code == SQLITE_OK)
        code = sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr);
    while (code == SQLITE_OK && (code = sqlite3_step(statement)) == SQLITE_ROW) {
        rows.push_back(currentRow(statement));
        code = SQLITE_OK;
    }
    if (code != SQLITE_DONE)
        rows = {{std::string("error: ") + sqlite3_errmsg(db)}};
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return rows;
}

DatabaseWriteLock::DatabaseWriteLock(const std::string& path)
{
    fHeld = sqlite3_open_v2(path.c_str(), &fDb, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK
        && sqlite3_exec(fDb, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
}

DatabaseWriteLock::~DatabaseWriteLock()
{
    if (fHeld)
        sqlite3_exec(fDb, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(fDb);
}
