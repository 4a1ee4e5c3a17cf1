// Fixtures of the query language.
#include "testing/query_fixtures.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <variant>

#include "platform/query/parser.h"
#include "platform/query/text_folding.h"

namespace {

// Ends the process, so that a test never goes on with a table that is only half set up.
void expectOk(status_t status)
{
    if (status == B_OK)
        return;
    fprintf(stderr, "SQLite failed: %s\n", platform::strerror(status));
    abort();
}

void bind(SqliteStatement* statement, int index, const query::value& value)
{
    // The type held by the variant picks the Bind overload, so numbers and texts keep their own
    // SQLite types. Plain integers such as the index id are turned into a query::value on the way
    // in.
    std::visit([&](const auto& bound) { statement->Bind(index, bound); }, value);
}

// Column `column` of the current row: an INTEGER as a number, anything
// else as the bytes of its text.
query::value columnValue(const SqliteStatement& statement, int column)
{
    if (statement.IsInteger(column))
        return statement.Integer(column);
    return std::string(statement.Text(column));
}

}  // namespace

const query::indexed_attributes kSongIndices = {
    {"Audio:Artist", B_STRING_TYPE}, {"Audio:Title", B_STRING_TYPE},
    {"Audio:Bitrate", B_STRING_TYPE}, {"Audio:Year", B_INT32_TYPE},
    {"Audio:Track", B_INT32_TYPE}, {"Audio:Length", B_STRING_TYPE},
};

query::normal_form normalFormOf(std::string_view text)
{
    query::node expression;
    query::syntax_error error;
    // The message carries the expression too, to tell which of a test's expressions failed.
    if (!query::parseExpression(text, &expression, &error))
        throw std::invalid_argument(std::string(text) + ": " + error.message);
    return query::pushNegations(expression);
}

query::attribute_value textAttribute(std::string_view text)
{
    // The NUL counts as part of the data: "ab" gives 3 bytes.
    return {B_STRING_TYPE, std::string(text) + '\0'};
}

query::attribute_value numberAttribute(int32_t number)
{
    // Four bytes in the machine's own byte order.
    std::string data(sizeof(number), '\0');
    memcpy(data.data(), &number, sizeof(number));
    return {B_INT32_TYPE, data};
}

query::attribute_lookup lookupIn(const attribute_map& attributes)
{
    // Holds a reference to the map, so later changes to it show in the lookup, but each value
    // found is returned as a copy.
    return [&attributes](const std::string& name) -> std::optional<query::attribute_value> {
        auto found = attributes.find(name);
        if (found == attributes.end())
            return std::nullopt;
        return found->second;
    };
}

EntriesTable::EntriesTable()
{
    expectOk(fDatabase.OpenAsIs(":memory:"));
    // The primary key allows one value for each index and inode, so inserting the same pair twice
    // aborts. The index on `folded` leaves out the rows without a folded form.
    for (const char* schema :
         {"CREATE TABLE entries (index_id INTEGER NOT NULL, inode INTEGER NOT NULL,"
          " value NOT NULL, folded TEXT, PRIMARY KEY (index_id, inode)) WITHOUT ROWID",
          "CREATE INDEX entries_by_value ON entries (index_id, value)",
          "CREATE INDEX entries_by_folded ON entries (index_id, folded)"
          " WHERE folded IS NOT NULL"})
        expectOk(SqliteStatement(fDatabase, schema).Run());
}

void EntriesTable::Insert(int64_t index, int64_t inode, const query::value& value)
{
    SqliteStatement insert(fDatabase, "INSERT INTO entries VALUES (?1, ?2, ?3, ?4)");
    bind(&insert, 1, index);
    bind(&insert, 2, inode);
    bind(&insert, 3, value);
    // For a number, or a text that folding leaves as it is, ?4 stays unbound, which SQLite stores
    // as NULL.
    if (const std::string* text = std::get_if<std::string>(&value)) {
        std::string folded = query::foldText(*text);
        if (folded != *text)
            insert.Bind(4, folded);
    }
    expectOk(insert.Run());
}

std::vector<std::pair<int64_t, query::value>> EntriesTable::Select(
    const std::string& where, int64_t index, const std::vector<query::value>& parameters)
{
    // `where` goes into the SQL as it is, so values belong in `parameters`, not in its text.
    std::string sql = "SELECT inode, value FROM entries WHERE " + where;
    SqliteStatement select(fDatabase, sql.c_str());
    bind(&select, 1, index);
    // ?1 is taken by the index id, so parameters[0] becomes ?2 and parameters[1] becomes ?3.
    for (size_t i = 0; i < parameters.size(); i++)
        bind(&select, static_cast<int>(i + 2), parameters[i]);
    std::vector<std::pair<int64_t, query::value>> rows;
    while (select.Next())
        rows.emplace_back(select.Integer(0), columnValue(select, 1));
    // The loop also ends when a step fails; without this check, an error would look like a shorter
    // result.
    expectOk(select.Status());
    return rows;
}
