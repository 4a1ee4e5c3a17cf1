// Showing attribute values safely, and reading values from the command
// line strictly.
#include "stampel-attr/value_text.h"

#include <charconv>
#include <cstdio>
#include <cstring>

#include "platform/storage/node.h"
#include "platform/support/utf8.h"

namespace {

// The escapes that have a name of their own; every other control byte is
// written as \xHH.
const char* namedEscape(uint32_t codePoint)
{
    static const struct {
        uint32_t codePoint;
        const char* escape;
    } kNamedEscapes[] = {
        {'\\', "\\\\"},
        {'\t', "\\t"},
        {'\n', "\\n"},
        {'\r', "\\r"},
    };
    for (const auto& named : kNamedEscapes) {
        if (named.codePoint == codePoint)
            return named.escape;
    }
    return nullptr;
}

void appendHexByte(uint8_t byte, std::string* out)
{
    static const char kDigits[] = "0123456789abcdef";
    *out += kDigits[byte >> 4];
    *out += kDigits[byte & 0x0F];
}

void appendEscapedBytes(const uint8_t* bytes, size_t count, std::string* out)
{
    for (size_t i = 0; i < count; i++) {
        *out += "\\x";
        appendHexByte(bytes[i], out);
    }
}

// Returns `length` bytes of `text` with every byte outside valid UTF-8
// written as \xHH and every valid character handed, as its code point and
// its `count` bytes, to `appendCharacter`, which appends it to `out` as it
// will be shown.
template <typename AppendCharacter>
std::string rewriteText(const uint8_t* text, size_t length, AppendCharacter appendCharacter)
{
    std::string out;
    out.reserve(length);
    for (size_t position = 0; position < length;) {
        uint32_t codePoint = 0;
        size_t step = decodeUtf8(text + position, length - position, &codePoint);
        if (step == 0) {
            appendEscapedBytes(text + position, 1, &out);
            position++;
            continue;
        }
        appendCharacter(codePoint, text + position, step, &out);
        position += step;
    }
    return out;
}

// Returns the longest prefix length of `text`, at most `limit`, that ends
// on a character boundary; a byte outside valid UTF-8 is one character.
size_t characterBoundary(const uint8_t* text, size_t length, size_t limit)
{
    size_t position = 0;
    while (position < length) {
        uint32_t codePoint;
        size_t step = decodeUtf8(text + position, length - position, &codePoint);
        if (step == 0)
            step = 1;
        if (position + step > limit)
            break;
        position += step;
    }
    return position;
}

std::string formatText(const uint8_t* data, size_t length, bool cut)
{
    length = textLength(data, length);
    if (!cut || length <= kShortTextLength)
        return escapeText(data, length);
    return escapeText(data, characterBoundary(data, length, kShortTextLength)) + "...";
}

std::string formatBytes(const uint8_t* data, size_t length, bool cut)
{
    if (!cut || length <= kShortHexLength)
        return hexText(data, length);
    return hexText(data, kShortHexLength) + "...";
}

}  // namespace

std::string typeCodeText(type_code type)
{
    char characters[4];
    for (int i = 0; i < 4; i++)
        characters[i] = static_cast<char>((type >> (24 - 8 * i)) & 0xFF);
    bool printable = true;
    for (char c : characters)
        printable = printable && c >= ' ' && c <= '~';
    if (printable)
        return std::string(characters, 4);
    char hex[11];
    snprintf(hex, sizeof(hex), "0x%08x", static_cast<unsigned>(type));
    return hex;
}

std::string escapeText(const uint8_t* text, size_t length)
{
    return rewriteText(text, length, [](uint32_t codePoint, const uint8_t* bytes, size_t count,
                                        std::string* out) {
        if (const char* escape = namedEscape(codePoint))
            *out += escape;
        else if (isControlCharacter(codePoint))
            appendEscapedBytes(bytes, count, out);
        else
            out->append(reinterpret_cast<const char*>(bytes), count);
    });
}

std::string losslessText(const uint8_t* text, size_t length)
{
    return rewriteText(text, length, [](uint32_t codePoint, const uint8_t* bytes, size_t count,
                                        std::string* out) {
        if (codePoint == '\\')
            *out += "\\\\";
        else
            out->append(reinterpret_cast<const char*>(bytes), count);
    });
}

std::string hexText(const uint8_t* data, size_t length)
{
    std::string out;
    out.reserve(2 * length);
    for (size_t i = 0; i < length; i++)
        appendHexByte(data[i], &out);
    return out;
}

value_kind kindOfValue(type_code type, size_t length)
{
    static const struct {
        type_code type;
        value_kind kind;
    } kShownTypes[] = {
        {B_STRING_TYPE, value_kind::text},
        {B_MIME_STRING_TYPE, value_kind::text},
        {B_INT32_TYPE, value_kind::int32},
    };
    for (const auto& shown : kShownTypes) {
        // A LONG of another size was not written as one; its bytes are
        // all there is to show.
        if (shown.type == type && (shown.kind != value_kind::int32 || length == sizeof(int32_t)))
            return shown.kind;
    }
    return value_kind::bytes;
}

size_t textLength(const uint8_t* data, size_t length)
{
    return length > 0 && data[length - 1] == '\0' ? length - 1 : length;
}

int32_t int32Value(const uint8_t* data)
{
    int32_t value;
    memcpy(&value, data, sizeof(value));
    return value;
}

std::string formatValue(type_code type, const uint8_t* data, size_t length, bool cut)
{
    switch (kindOfValue(type, length)) {
        case value_kind::text:
            return formatText(data, length, cut);
        case value_kind::int32:
            return std::to_string(int32Value(data));
        case value_kind::bytes:
            break;
    }
    return formatBytes(data, length, cut);
}

bool parseInt32(std::string_view text, int32_t* value)
{
    const char* end = text.data() + text.size();
    int32_t parsed = 0;
    auto [stop, error] = std::from_chars(text.data(), end, parsed, 10);
    if (error != std::errc() || stop != end)
        return false;
    *value = parsed;
    return true;
}
