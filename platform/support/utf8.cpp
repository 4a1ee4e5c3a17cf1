// ISO-8859-1 to UTF-8. Every Latin-1 byte is the code point of the same
// value, so a byte below 0x80 is copied and any other becomes two bytes.
// The output is cut before a character that does not fit whole, so that
// whatever a caller stores is valid UTF-8.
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
