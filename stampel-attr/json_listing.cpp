// One file's attributes as a JSON object, written straight into its line:
// a query prints one for each of thousands of files, and a document built
// first would cost more than the reads.
#include "stampel-attr/json_listing.h"

#include <string_view>

#include "stampel-attr/value_text.h"

namespace {

const char kHexDigits[] = "0123456789abcdef";

// `code` below 0x100 as a JSON escape, lowercase as JSON writers have it.
void appendUnicodeEscape(std::string* out, unsigned code)
{
    *out += "\\u00";
    *out += kHexDigits[code >> 4];
    *out += kHexDigits[code & 0xF];
}

const char* shortEscape(char c)
{
    switch (c) {
        case '"': return "\\\"";
        case '\\': return "\\\\";
        case '\b': return "\\b";
        case '\f': return "\\f";
        case '\n': return "\\n";
        case '\r': return "\\r";
        case '\t': return "\\t";
        default: return nullptr;
    }
}

// Appends `text`, valid UTF-8, as a JSON string. Beside what JSON must
// escape (the quote, the backslash, C0 controls: the short escape where
// there is one), DEL and the C1 controls (U+0080 to U+009F, C2 80 to C2 9F
// in UTF-8) are escaped too, so that the line is safe to show on a
// terminal; in UTF-8 a C2 byte always starts a character.
void appendJsonString(std::string* out, std::string_view text)
{
    *out += '"';
    for (size_t i = 0; i < text.size(); i++) {
        auto byte = static_cast<uint8_t>(text[i]);
        uint8_t next = i + 1 < text.size() ? static_cast<uint8_t>(text[i + 1]) : 0;
        if (const char* escape = shortEscape(text[i])) {
            *out += escape;
        } else if (byte < 0x20 || byte == 0x7F) {
            appendUnicodeEscape(out, byte);
        } else if (byte == 0xC2 && next >= 0x80 && next <= 0x9F) {
            appendUnicodeEscape(out, next);
            i++;
        } else {
            *out += text[i];
        }
    }
    *out += '"';
}

void appendLossless(std::string* out, const std::string& text)
{
    appendJsonString(out, losslessText(reinterpret_cast<const uint8_t*>(text.data()),
                                       text.size()));
}

void appendValue(std::string* out, const file_attribute_value& value)
{
    const uint8_t* data = value.data.data();
    size_t length = value.data.size();
    switch (kindOfValue(value.type, length)) {
        case value_kind::text:
            appendJsonString(out, losslessText(data, textLength(data, length)));
            return;
        case value_kind::int32:
            *out += std::to_string(int32Value(data));
            return;
        case value_kind::bytes:
            appendJsonString(out, hexText(data, length));
            return;
    }
}

void appendPath(std::string* out, const std::string& path)
{
    *out += "{\"path\":";
    appendLossless(out, path);
}

}  // namespace

std::string jsonListing(const std::string& path, const std::vector<named_attribute>& attributes)
{
    std::string line;
    appendPath(&line, path);
    line += ",\"attributes\":[";
    for (const named_attribute& attribute : attributes) {
        line += &attribute == attributes.data() ? "{\"name\":" : ",{\"name\":";
        appendLossless(&line, attribute.name);
        line += ",\"type\":";
        appendJsonString(&line, typeCodeText(attribute.value.type));
        line += ",\"value\":";
        appendValue(&line, attribute.value);
        line += '}';
    }
    line += "]}";
    return line;
}

std::string jsonAttributeMap(const std::string& path,
                             const std::vector<named_attribute>& attributes)
{
    std::string line;
    appendPath(&line, path);
    line += ",\"attributes\":{";
    for (const named_attribute& attribute : attributes) {
        if (&attribute != attributes.data())
            line += ',';
        appendLossless(&line, attribute.name);
        line += ':';
        appendValue(&line, attribute.value);
    }
    line += "}}";
    return line;
}
