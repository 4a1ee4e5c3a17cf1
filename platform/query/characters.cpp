// Decoding UTF-8 one character at a time, never failing: what is not
// valid UTF-8 falls apart into single bytes.
#include "platform/query/characters.h"

#include <cstdio>

namespace query {

namespace {

// Lead bytes of the multi-byte sequences: which bits mark them, how many
// bytes they take, and the smallest code point each may carry (anything
// smaller is an overlong form).
struct utf8_lead {
    uint8_t mask;
    uint8_t pattern;
    size_t length;
    uint32_t minimum;
};

// The byte count of the valid sequence at `offset` with its code point,
// or 0 when none starts there.
size_t validSequence(std::string_view text, size_t offset, uint32_t* codePoint)
{
    static const utf8_lead kLeads[] = {
        {0xE0, 0xC0, 2, 0x80},
        {0xF0, 0xE0, 3, 0x800},
        {0xF8, 0xF0, 4, 0x10000},
    };
    auto byte = [&](size_t i) { return static_cast<uint8_t>(text[offset + i]); };
    for (const utf8_lead& lead : kLeads) {
        if ((byte(0) & lead.mask) != lead.pattern)
            continue;
        if (lead.length > text.size() - offset)
            return 0;
        uint32_t value = byte(0) & static_cast<uint8_t>(~lead.mask);
        for (size_t i = 1; i < lead.length; i++) {
            if ((byte(i) & 0xC0) != 0x80)
                return 0;
            value = (value << 6) | (byte(i) & 0x3F);
        }
        if (value < lead.minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
            return 0;
        *codePoint = value;
        return lead.length;
    }
    return 0;
}

bool isControl(uint32_t codePoint)
{
    return codePoint < 0x20 || (codePoint >= 0x7F && codePoint <= 0x9F);
}

// Appends character `c` at `bytes` as displayText shows it; returns the
// cells it takes.
size_t appendShown(const character& c, const char* bytes, std::string* shown)
{
    bool escaped = c.codePoint >= kByteCharacter || isControl(c.codePoint);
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
    for (size_t i = 0; i < c.length; i++) {
        char hex[5];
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
    size_t length = validSequence(text, offset, &codePoint);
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
    for (size_t i = 1; i < column && offset < text.size(); i++) {
        character c = characterAt(text, offset);
        cells += appendShown(c, text.data() + offset, &scratch);
        scratch.clear();
        offset += c.length;
    }
    return cells;
}

}  // namespace query
