// Fuzzes the value texts with hostile attribute bytes: every type and value
// must come out without a control byte and without anything left to
// escape, and the command-line readers must accept exactly what they
// promise; and query's output pieces on the same bytes: a --format
// template, sort keys and playlist titles.
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "stampel-attr/query_output.h"
#include "stampel-attr/value_text.h"

namespace {

void check(bool condition)
{
    if (!condition)
        abort();
}

std::string escape(std::string_view text)
{
    return escapeText(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

// Shown text holds no C0 control or DEL, and escaping it again changes
// only its backslashes: nothing in it is broken UTF-8 or a C1 control.
void checkShown(const std::string& shown)
{
    std::string doubled;
    for (char c : shown) {
        check(static_cast<unsigned char>(c) >= 0x20 && c != 0x7F);
        doubled += c;
        if (c == '\\')
            doubled += c;
    }
    check(escape(shown) == doubled);
}

bool isDecimal(std::string_view text)
{
    std::string_view digits = text.starts_with('-') ? text.substr(1) : text;
    if (digits.empty() || digits.size() > 18)
        return false;
    for (char c : digits) {
        if (c < '0' || c > '9')
            return false;
    }
    return true;
}

void checkInt32(std::string_view text)
{
    int32_t number = 0;
    bool accepted = parseInt32(text, &number);
    if (!isDecimal(text)) {
        // Not decimal, or too long to check against strtoll (leading
        // zeros can make a long text a small number).
        if (accepted)
            check(text.size() > 18);
        return;
    }
    long long expected = strtoll(std::string(text).c_str(), nullptr, 10);
    bool inRange = expected >= INT32_MIN && expected <= INT32_MAX;
    check(accepted == inRange);
    if (accepted)
        check(number == expected);
}

// A template is read or refused with a message safe to show; an attribute
// piece names a name that a file can have.
void checkFormat(std::string_view text)
{
    std::vector<format_piece> pieces;
    std::string error;
    if (!parseFormat(text, &pieces, &error)) {
        check(!error.empty());
        checkShown(error);
        return;
    }
    for (const format_piece& piece : pieces) {
        if (piece.kind == format_piece_kind::attribute)
            check(!piece.text.empty() && piece.text.size() < 256 && piece.text.find('}') ==
                  std::string::npos);
    }
}

// A key is equal to itself both ways round, and a missing value comes
// after it both ways round.
void checkSortKey(type_code type, std::string_view data)
{
    std::optional<query::attribute_value> value = query::attribute_value{type, std::string(data)};
    for (const char* name : {"Audio:Length", "Audio:Title"}) {
        sort_key key = sortKeyOf(name, value);
        sort_key missing = sortKeyOf(name, std::nullopt);
        for (bool reverse : {false, true}) {
            check(compareSortKeys(key, key, reverse) == 0);
            check(compareSortKeys(key, missing, reverse) < 0);
            check(compareSortKeys(missing, key, reverse) > 0);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    type_code type = 0;
    size_t header = size >= sizeof(type) ? sizeof(type) : 0;
    if (header > 0)
        memcpy(&type, data, header);
    for (bool cut : {false, true})
        checkShown(formatValue(type, data + header, size - header, cut));
    checkShown(typeCodeText(type));

    std::string_view text(reinterpret_cast<const char*>(data), size);
    checkShown(escape(text));
    checkInt32(text);
    checkFormat(text);
    checkSortKey(type, text.substr(header));
    size_t half = text.size() / 2;
    checkShown(playlistTitle(std::string(text.substr(0, half)), std::string(text.substr(half)),
                             std::string(text)));
    return 0;
}
