// Decoding UTF-8 one character at a time, never failing: what is not
// valid UTF-8 falls apart into single bytes.
#include "platform/query/characters.h"

#include <cstdio>

#include "platform/support/utf8.h"

namespace query {

namespace {

// Appends character `c` at `bytes` as displayText shows it; returns the
// cells it takes.
size_t appendShown(const character& c, const char* bytes, std::string* shown)
{
    // Byte characters must be escaped too: they lie above every real code point, so the control
    // character test alone isn't enough to catch them.
    bool escaped = c.codePoint >= kByteCharacter || isControlCharacter(c.codePoint);
    if (!escaped) {
        shown->append(bytes, c.length);
        return 1;
    }
    static const struct {
        uint32_t codePoint;
        const char* escape;
    } kNamed[] = {{'\t', "\\t"}, {'\n', "\\n"}, {'\r', "\\r"}};
    for (const auto& named : kNamed) {
        if (named.codePoint == c.codePoint) {
            shown->append(named.escape);
            return 2;
        }
    }
    // Escapes the encoded bytes, not the code point: U+0085 is stored as C2 85 and shown as
    // \xC2\x85, eight cells.
    for (size_t i = 0; i < c.length; i++) {
        char hex[5];
        // Without the cast a negative char would be sign-extended and print more than two digits.
        snprintf(hex, sizeof(hex), "\\x%02X", static_cast<uint8_t>(bytes[i]));
        shown->append(hex);
    }
    return 4 * c.length;
}

}  // namespace

character characterAt(std::string_view text, size_t offset)
{
    uint8_t lead = static_cast<uint8_t>(text[offset]);
    if (lead < 0x80)
        return {1, lead};
    uint32_t codePoint;
    size_t length = decodeUtf8(reinterpret_cast<const uint8_t*>(text.data()) + offset,
                               text.size() - offset, &codePoint);
    // A length of 1 keeps callers' loops moving past a bad byte. A lone 0xFF becomes 0x1100FF.
    if (length == 0)
        return {1, kByteCharacter + lead};
    return {length, codePoint};
}

std::string displayText(std::string_view text)
{
    std::string shown;
    for (size_t offset = 0; offset < text.size();) {
        character c = characterAt(text, offset);
        appendShown(c, text.data() + offset, &shown);
        offset += c.length;
    }
    return shown;
}

size_t displayWidth(std::string_view text, size_t column)
{
    std::string scratch;
    size_t cells = 0;
    size_t offset = 0;
    // Columns count from 1, so column 1 gives 0 cells. For a tab followed by "ab", column 3 gives
    // 2 + 1 = 3. A column past the end gives the width of the whole text.
    for (size_t i = 1; i < column && offset < text.size(); i++) {
        character c = characterAt(text, offset);
        cells += appendShown(c, text.data() + offset, &scratch);
        scratch.clear();
        offset += c.length;
    }
    return cells;
}

}  // namespace query
