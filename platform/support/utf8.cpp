// ISO-8859-1 to UTF-8. Every Latin-1 byte is the code point of the same
// value, so a byte below 0x80 is copied and any other becomes two bytes.
// The output is cut before a character that does not fit whole, so that
// whatever a caller stores is valid UTF-8. Decoding takes only the
// shortest form of each code point, as RFC 3629 wants.
#include "platform/support/utf8.h"

#include <cerrno>

namespace {

// Writes the UTF-8 form of Latin-1 byte `byte` at `dst` when `room` bytes
// allow it; returns the count written, 0 when it does not fit.
int32_t encodeLatin1(uint8_t byte, char* dst, int32_t room)
{
    if (byte < 0x80) {
        if (room < 1)
            return 0;
        dst[0] = static_cast<char>(byte);
        return 1;
    }
    if (room < 2)
        return 0;
    dst[0] = static_cast<char>(0xC0 | (byte >> 6));
    dst[1] = static_cast<char>(0x80 | (byte & 0x3F));
    return 2;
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
        int32_t length = encodeLatin1(static_cast<uint8_t>(src[taken]), dst + written,
                                      *dstLen - written);
        if (length == 0)
            break;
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

bool isControlCharacter(uint32_t codePoint)
{
    return codePoint < 0x20 || (codePoint >= 0x7F && codePoint <= 0x9F);
}
