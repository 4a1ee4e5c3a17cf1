// Fixtures of the query language.
#include "testing/query_fixtures.h"

#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "platform/query/parser.h"

namespace {

void expectSqlite(sqlite3* db, int code, int expected)
{
    if (code == expected)
        return;
    fprintf(stderr, "SQLite failed: %s\n", sqlite3_errmsg(db));
    abort();
}

void bind(sqlite3* db, sqlite3_stmt* statement, int index, const query::value& value)
{
    int code;
    if (const int64_t* number = std::get_if<int64_t>(&value)) {
        code = sqlite3_bind_int64(statement, index, *number);
    } else {
        const std::string& text = std::get<std::string>(value);
        code = sqlite3_bind_text(statement, index, text.data(), static_cast<int>(text.size()),
                                 SQLITE_TRANSIENT);
    }
    expectSqlite(db, code, SQLITE_OK);
}

// Column `column` of the current row: an INTEGER as a number, anything
// else as the bytes of its text.
query::value columnValue(sqlite3_stmt* statement, int column)
{
    if (sqlite3_column_type(statement, column) == SQLITE_INTEGER)
        return int64_t{sqlite3_column_int64(statement, column)};
    const char* bytes = static_cast<const char*>(sqlite3_column_blob(statement, column));
    size_t size = static_cast<size_t>(sqlite3_column_bytes(statement, column));
    return bytes == nullptr ? std::string() : std::string(bytes, size);
}

}  // namespace

const query::indexed_attributes kSongIndices = {
    {"Audio:Artist", B_STRING_TYPE}, {"Audio:Title", B_STRING_TYPE},
    {"Audio:Bitrate", B_STRING_TYPE}, {"Audio:Year", B_INT32_TYPE},
    {"Audio:Track", B_INT32_TYPE},
};

query::normal_form normalFormOf(std::string_view text)
{
    query::node expression;
    query::syntax_error error;
    if (!query::parseExpression(text, &expression, &error))
        throw std::invalid_argument(std::string(text) + ": " + error.message);
    return query::pushNegations(expression);
}

query::attribute_value textAttribute(std::string_view text)
{
    return {B_STRING_TYPE, std::string(text) + '\0'};
}

query::attribute_value numberAttribute(int32_t number)
{
    std::string data(sizeof(number), '\0');
    memcpy(data.data(), &number, sizeof(number));
    return {B_INT32_TYPE, data};
}

query::attribute_lookup lookupIn(const attribute_map& attributes)
{
    return [&attributes](const std::string& name) -> std::optional<query::attribute_value> {
        auto found = attributes.find(name);
        if (found == attributes.end())
            return std::nullopt;
        return found->second;
    };
}

EntriesTable::EntriesTable()
{
    expectSqlite(fDb, sqlite3_open(":memory:", &fDb), SQLITE_OK);
    const char* schema =
        "CREATE TABLE entries (index_id INTEGER NOT NULL, inode INTEGER NOT NULL,"
        " value NOT NULL, PRIMARY KEY (index_id, inode)) WITHOUT ROWID;"
        "CREATE INDEX entries_by_value ON entries (index_id, value);";
    expectSqlite(fDb, sqlite3_exec(fDb, schema, nullptr, nullptr, nullptr), SQLITE_OK);
}

EntriesTable::~EntriesTable()
{
    sqlite3_close(fDb);
}

void EntriesTable::Insert(int64_t index, int64_t inode, const query::value& value)
{
    sqlite3_stmt* statement = nullptr;
    expectSqlite(fDb,
                 sqlite3_prepare_v2(fDb, "INSERT INTO entries VALUES (?1, ?2, ?3)", -1,
                                    &statement, nullptr),
                 SQLITE_OK);
    bind(fDb, statement, 1, index);
    bind(fDb, statement, 2, inode);
    bind(fDb, statement, 3, value);
    expectSqlite(fDb, sqlite3_step(statement), SQLITE_DONE);
    sqlite3_finalize(statement);
}

std::vector<std::pair<int64_t, query::value>> EntriesTable::Select(
    const std::string& where, int64_t index, const std::vector<query::value>& parameters)
{
    std::string sql = "SELECT inode, value FROM entries WHERE " + where;
    sqlite3_stmt* statement = nullptr;
    expectSqlite(fDb, sqlite3_prepare_v2(fDb, sql.c_str(), -1, &statement, nullptr), SQLITE_OK);
    bind(fDb, statement, 1, index);
    for (size_t i = 0; i < parameters.size(); i++)
        bind(fDb, statement, static_cast<int>(i + 2), parameters[i]);
    std::vector<std::pair<int64_t, query::value>> rows;
    int code;
    while ((code = sqlite3_step(statement)) == SQLITE_ROW)
        rows.emplace_back(sqlite3_column_int64(statement, 0), columnValue(statement, 1));
    expectSqlite(fDb, code, SQLITE_DONE);
    sqlite3_finalize(statement);
    return rows;
}
