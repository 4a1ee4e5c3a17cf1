// The forms in which query prints its matches besides the plain paths:
// the --format template, the order of --sort, playing times and the title
// of a playlist entry. Pure functions over bytes: nothing here touches a
// file.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/query/evaluator.h"

// One piece of a --format template: text to copy, the path, the file
// name, or the value of the attribute `text` names.
enum class format_piece_kind { literal, path, file_name, attribute };

struct format_piece {
    format_piece_kind kind;
    std::string text;  // the literal bytes, or the attribute name
};

// Reads a --format template into `pieces`:
//   %{path}  the path          %{name}  the file name
//   %{NAME}  the value of attribute NAME, where NAME has a ':' with
//            something before and after it (Audio:Artist, BEOS:TYPE),
//            at most B_ATTR_NAME_LENGTH - 1 bytes and no '}'
//   %%  a percent sign     \t  a tab     \n  a line feed     \\  a backslash
// Everything else is copied as it is. False with `error` set (one line,
// control bytes escaped) for any other % or backslash: a lone one, an
// unclosed or unknown %{...} (%{artist}, %{}), or an unknown escape.
bool parseFormat(std::string_view text, std::vector<format_piece>* pieces, std::string* error);

// Where a value of one --sort attribute places its file: values of the
// same kind compare among themselves, and kinds in the order below.
enum class sort_rank {
    number,   // a LONG of 4 bytes, by its value
    time,     // a text of Audio:Length that is a playing time, by its seconds
              // (query::playingTimeSeconds, the query language's rule)
    text,     // any other text (CSTR, MIMS), by its bytes: in UTF-8 the
              // order of the characters' code points
    bytes,    // anything else, by its bytes
    missing,  // the file has no such attribute
};

// Small and without a copy of the value, so that the keys of many files
// are made and compared without allocating.
struct sort_key {
    sort_rank rank = sort_rank::missing;
    int64_t number = 0;      // for number and time
    std::string_view bytes;  // for text (without its terminating NUL) and bytes
};

// Returns the key of attribute `name`'s value `value` (none when the file
// has no such attribute); its bytes are those of `value`, valid while it
// is.
sort_key sortKeyOf(std::string_view name, const std::optional<query::attribute_value>& value);

// Negative, zero or positive as `a` comes before, with or after `b`;
// with `reverse` the order of the values is turned around, but a missing
// value still comes after every other.
int compareSortKeys(const sort_key& a, const sort_key& b, bool reverse);

// The text after the comma of a playlist's #EXTINF line: "ARTIST - TITLE",
// the title alone when there is no artist, and the file name `fileName`
// where there is no title; empty texts count as none. Texts as list shows
// them (escapeText), so that no line break or control byte of a value can
// leave the line.
std::string playlistTitle(const std::optional<std::string>& artist,
                          const std::optional<std::string>& title, const std::string& fileName);
