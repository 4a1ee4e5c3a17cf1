// Expressions, indices, file attributes and an index store's entries
// table for the tests, the fuzz target and the benchmark of the query
// language.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/query/evaluator.h"
#include "platform/query/expression.h"
#include "platform/query/index_check.h"
#include "platform/sqlite/sqlite_db.h"

// Some of the indices `stampel -i` makes: texts and numbers.
extern const query::indexed_attributes kSongIndices;

// Returns `text` parsed, its negations pushed in; throws
// std::invalid_argument with the syntax error's message when it is not
// an expression.
query::normal_form normalFormOf(std::string_view text);

// An attribute as a file holds it: a CSTR of `text` and its NUL, a LONG of
// `number`.
query::attribute_value textAttribute(std::string_view text);
query::attribute_value numberAttribute(int32_t number);

using attribute_map = std::map<std::string, query::attribute_value, std::less<>>;

// Returns a lookup of the attributes in `attributes`, which must outlive
// it.
query::attribute_lookup lookupIn(const attribute_map& attributes);

// The entries table of an index store, as the store makes it, in an SQLite
// database in memory, written and read through the layer's SQLite classes
// with bound parameters (a text as TEXT, a number as INTEGER), so that a
// test runs a plan's SQL as the tool runs it. A failure of SQLite aborts.
class EntriesTable {
public:
    EntriesTable();
    EntriesTable(const EntriesTable&) = delete;
    EntriesTable& operator=(const EntriesTable&) = delete;

    // Records `value` for `inode` in index `index`, a text with its folded
    // form where that differs.
    void Insert(int64_t index, int64_t inode, const query::value& value);
    // Returns the (inode, value) rows of
    //   SELECT inode, value FROM entries WHERE <where>
    // with ?1 bound to `index` and ?2, ?3, ... to `parameters`.
    std::vector<std::pair<int64_t, query::value>> Select(
        const std::string& where, int64_t index, const std::vector<query::value>& parameters);

private:
    SqliteDatabase fDatabase;
};
