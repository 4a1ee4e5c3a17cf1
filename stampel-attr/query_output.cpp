// The --format reader, the sort keys, playing times and playlist titles.
#include "stampel-attr/query_output.h"

#include <utility>

#include "platform/query/playing_time.h"
#include "platform/support/constants.h"
#include "stampel-attr/value_text.h"

namespace {

// Tried by exact name before isAttributeName is asked. Neither name holds a ':', which an
// attribute name must have, so a field here cannot hide an attribute.
const std::pair<std::string_view, format_piece_kind> kFormatFields[] = {
    {"path", format_piece_kind::path},
    {"name", format_piece_kind::file_name},
};

const std::pair<char, char> kFormatEscapes[] = {
    {'t', '\t'},
    {'n', '\n'},
    {'\\', '\\'},
};

// Escapes bytes for error messages and playlist titles alike.
std::string shown(std::string_view text)
{
    return escapeText(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

// Looks at the first ':' alone: "Audio:" fails because nothing follows it, ":Artist" because
// nothing precedes it. The strict length test leaves one byte of B_ATTR_NAME_LENGTH unused.
bool isAttributeName(std::string_view name)
{
    size_t colon = name.find(':');
    return colon != std::string_view::npos && colon > 0 && colon + 1 < name.size() &&
           name.size() < B_ATTR_NAME_LENGTH;
}

void appendLiteral(std::vector<format_piece>* pieces, char c)
{
    // Neighbouring literal bytes join one piece, so "100%%" becomes the single piece "100%"; a new
    // one starts only at the front or after a field.
    if (pieces->empty() || pieces->back().kind != format_piece_kind::literal)
        pieces->push_back({format_piece_kind::literal, ""});
    pieces->back().text += c;
}

// Reads the %{...} at `start` (its %), leaving `*end` after the '}'.
bool parseField(std::string_view text, size_t start, size_t* end, format_piece* piece,
                std::string* error)
{
    // The first '}' closes the field, so a name cannot hold one. In "%{a:b}}" from 0, `close` is
    // 5, the name is "a:b" and `*end` is 6, where the second '}' is read as plain text.
    size_t close = text.find('}', start + 2);
    if (close == std::string_view::npos) {
        *error = "--format: '%{' without its '}': write %% for a percent sign";
        return false;
    }
    std::string_view name = text.substr(start + 2, close - start - 2);
    *end = close + 1;
    for (const auto& [field, kind] : kFormatFields) {
        if (name == field) {
            *piece = {kind, ""};
            return true;
        }
    }
    if (!isAttributeName(name)) {
        *error = "--format: unknown '%{" + shown(name) + "}': the fields are %{path}, %{name} "
                 "and %{NAMESPACE:NAME} of an attribute, such as %{Audio:Artist}";
        return false;
    }
    *piece = {format_piece_kind::attribute, std::string(name)};
    return true;
}

bool parseEscape(char c, std::vector<format_piece>* pieces, std::string* error)
{
    for (const auto& [letter, meaning] : kFormatEscapes) {
        if (c == letter) {
            appendLiteral(pieces, meaning);
            return true;
        }
    }
    *error = "--format: unknown escape '\\" + shown(std::string_view(&c, 1)) +
             "': the escapes are \\t, \\n and \\\\";
    return false;
}

template <typename T>
int compareValues(const T& a, const T& b)
{
    // Needs only operator<, so it serves flags, ranks, numbers and string views. Views of char
    // compare as unsigned bytes, which puts 0xff after ASCII.
    return a < b ? -1 : b < a ? 1 : 0;
}

std::string nonEmpty(const std::optional<std::string>& text, const std::string& otherwise)
{
    return text && !text->empty() ? *text : otherwise;
}

}  // namespace

bool parseFormat(std::string_view text, std::vector<format_piece>* pieces, std::string* error)
{
    pieces->clear();
    // No step in the loop header: a field moves `i` past its '}', a plain byte by one, and the
    // two-byte forms by two at the bottom.
    for (size_t i = 0; i < text.size();) {
        char c = text[i];
        // Guards each look at text[i + 1], since a string_view need not end in a NUL.
        bool last = i + 1 == text.size();
        if (c == '%' && !last && text[i + 1] == '{') {
            format_piece piece;
            // `i` goes in by value as the start and comes back through the pointer as the position
            // after the field.
            if (!parseField(text, i, &i, &piece, error))
                return false;
            pieces->push_back(std::move(piece));
            continue;
        }
        if (c == '%' && !last && text[i + 1] == '%') {
            appendLiteral(pieces, '%');
        } else if (c == '%') {
            *error = "--format: a '%' must begin %{FIELD} or %%: write %% for a percent sign";
            return false;
        } else if (c == '\\') {
            if (last) {
                *error = "--format: a '\\' at the end: write \\\\ for a backslash";
                return false;
            }
            if (!parseEscape(text[i + 1], pieces, error))
                return false;
        } else {
            appendLiteral(pieces, c);
            i++;
            continue;
        }
        i += 2;
    }
    return true;
}

sort_key sortKeyOf(std::string_view name, const std::optional<query::attribute_value>& value)
{
    sort_key key;
    // A default key already has the rank missing.
    if (!value)
        return key;
    auto data = reinterpret_cast<const uint8_t*>(value->data.data());
    size_t length = value->data.size();
    switch (kindOfValue(value->type, length)) {
        case value_kind::int32:
            key.rank = sort_rank::number;
            key.number = int32Value(data);
            return key;
        case value_kind::text:
            // Cuts a view, not the string: std::string::substr would return a temporary and leave
            // the key pointing at freed bytes.
            key.bytes = std::string_view(value->data).substr(0, textLength(data, length));
            break;
        case value_kind::bytes:
            key.rank = sort_rank::bytes;
            key.bytes = value->data;
            return key;
    }
    std::optional<int64_t> time;
    // Only this attribute is read as a time; "10:00" in Audio:Title stays a text.
    if (name == query::kPlayingTimeAttribute)
        time = query::playingTimeSeconds(key.bytes);
    if (!time) {
        key.rank = sort_rank::text;
        return key;
    }
    // Two texts of one time tie, for the next key and the path to decide.
    key.rank = sort_rank::time;
    key.number = *time;
    // compareSortKeys goes on to the bytes when numbers are equal, so " 9:59" and "09:59", both
    // 599 seconds, would differ if these stayed.
    key.bytes = {};
    return key;
}

int compareSortKeys(const sort_key& a, const sort_key& b, bool reverse)
{
    bool aMissing = a.rank == sort_rank::missing;
    bool bMissing = b.rank == sort_rank::missing;
    // Settled before `reverse` is looked at, which keeps missing values last in both directions.
    // As false < true, the present value comes first, and two missing ones tie.
    if (aMissing || bMissing)
        return compareValues(aMissing, bMissing);
    // Ranks compare by their order in the enum, so moving an enumerator changes the sort. Fields
    // that a rank does not use hold their defaults and tie below.
    int order = compareValues(a.rank, b.rank);
    if (order == 0)
        order = compareValues(a.number, b.number);
    if (order == 0)
        order = compareValues(a.bytes, b.bytes);
    // `order` is -1, 0 or 1 here, so negating it cannot overflow.
    return reverse ? -order : order;
}

std::string playlistTitle(const std::optional<std::string>& artist,
                          const std::optional<std::string>& title, const std::string& fileName)
{
    // The fallback is chosen first and escaped after, so a file name is escaped just as a title
    // is.
    std::string shownTitle = shown(nonEmpty(title, fileName));
    if (!artist || artist->empty())
        return shownTitle;
    return shown(*artist) + " - " + shownTitle;
}
