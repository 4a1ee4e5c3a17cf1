// ISO-8859-1 and UTF-16 to UTF-8, through one encoder of code points.
// Every Latin-1 byte is the code point of the same value, so a byte below
// 0x80 is copied and any other becomes two bytes; the output is cut before
// a character that does not fit whole. UTF-16 takes any units: what is not
// a character becomes U+FFFD. So whatever a caller stores is valid UTF-8.
// Decoding takes only the shortest form of each code point, as RFC 3629
// wants.
#include "platform/support/utf8.h"

#include <cerrno>

namespace {

// The count of bytes of the UTF-8 form of `codePoint`, which is at most
// U+10FFFF.
int32_t utf8Length(uint32_t codePoint)
{
    return codePoint < 0x80 ? 1 : codePoint < 0x800 ? 2 : codePoint < 0x10000 ? 3 : 4;
}

// Writes the utf8Length(codePoint) bytes of the UTF-8 form of `codePoint`
// at `dst`.
void encodeCodePoint(uint32_t codePoint, char* dst)
{
    int32_t length = utf8Length(codePoint);
    if (length == 1) {
        dst[0] = static_cast<char>(codePoint);
        return;
    }
    // The lead byte: as many top bits set as the sequence has bytes, then
    // the code point's top bits; each continuation byte carries six more.
    static const uint8_t kLeadMarks[] = {0, 0, 0xC0, 0xE0, 0xF0};
    for (int32_t i = length - 1; i > 0; i--) {
        dst[i] = static_cast<char>(0x80 | (codePoint & 0x3F));
        codePoint >>= 6;
    }
    dst[0] = static_cast<char>(kLeadMarks[length] | codePoint);
}

bool isHighSurrogate(uint32_t unit)
{
    return unit >= 0xD800 && unit <= 0xDBFF;
}

bool isLowSurrogate(uint32_t unit)
{
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

}  // namespace

// The state and the substitute are part of the converter's interface for
// other encodings; Latin-1 needs neither.
status_t convert_to_utf8(uint32_t srcEncoding, const char* src, int32_t* srcLen,
                         char* dst, int32_t* dstLen, int32_t* /*state*/,
                         char /*substitute*/)
{
    if (srcEncoding != B_ISO1_CONVERSION || *srcLen < 0 || *dstLen < 0) {
        *srcLen = 0;
        *dstLen = 0;
        return statusFromErrno(EINVAL);
    }
    int32_t taken = 0;
    int32_t written = 0;
    while (taken < *srcLen) {
        // Every Latin-1 byte is the code point of its own value.
        uint32_t codePoint = static_cast<uint8_t>(src[taken]);
        int32_t length = utf8Length(codePoint);
        if (length > *dstLen - written)
            break;
        encodeCodePoint(codePoint, dst + written);
        written += length;
        taken++;
    }
    *srcLen = taken;
    *dstLen = written;
    return B_OK;
}

namespace {

// Lead bytes of the multi-byte UTF-8 sequences: which bits mark them, how
// many bytes follow, and the smallest code point each may carry (anything
// smaller is an overlong form).
struct utf8_lead {
    uint8_t mask;
    uint8_t pattern;
    size_t length;
    uint32_t minimum;
};

}  // namespace

size_t decodeUtf8(const uint8_t* text, size_t length, uint32_t* codePoint)
{
    static const utf8_lead kLeads[] = {
        {0xE0, 0xC0, 2, 0x80},
        {0xF0, 0xE0, 3, 0x800},
        {0xF8, 0xF0, 4, 0x10000},
    };
    if (text[0] < 0x80) {
        *codePoint = text[0];
        return 1;
    }
    for (const utf8_lead& lead : kLeads) {
        if ((text[0] & lead.mask) != lead.pattern)
            continue;
        if (lead.length > length)
            return 0;
        uint32_t value = text[0] & static_cast<uint8_t>(~lead.mask);
        for (size_t i = 1; i < lead.length; i++) {
            if ((text[i] & 0xC0) != 0x80)
                return 0;
            value = (value << 6) | (text[i] & 0x3F);
        }
        if (value < lead.minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
            return 0;
        *codePoint = value;
        return lead.length;
    }
    return 0;
}

// A zero unit ends the text, as it would end the attribute's. A unit that
// is no character (an unpaired surrogate, or a wide character beyond
// UTF-16's 16 bits) would make the whole text invalid; U+FFFD in its place
// keeps the rest.
std::string utf8FromUtf16(std::wstring_view units)
{
    std::string out;
    char encoded[4];
    for (size_t i = 0; i < units.size() && units[i] != 0; i++) {
        uint32_t value = static_cast<uint32_t>(units[i]);
        uint32_t next = i + 1 < units.size() ? static_cast<uint32_t>(units[i + 1]) : 0;
        if (isHighSurrogate(value) && isLowSurrogate(next)) {
            value = 0x10000 + ((value - 0xD800) << 10) + (next - 0xDC00);
            i++;
        } else if (isHighSurrogate(value) || isLowSurrogate(value) || value > 0xFFFF) {
            value = 0xFFFD;
        }
        encodeCodePoint(value, encoded);
        out.append(encoded, static_cast<size_t>(utf8Length(value)));
    }
    return out;
}

bool isControlCharacter(uint32_t codePoint)
{
    return codePoint < 0x20 || (codePoint >= 0x7F && codePoint <= 0x9F);
}
