// The tags around MPEG audio, measured by their headers and footers
// alone: what they hold is read elsewhere. Every read is checked against
// the length first: malformed bytes give "no tag".
#include "platform/mpeg/tag_extents.h"

#include <cstring>

namespace {

const size_t kLyrics3v1LongestBytes = 11 + 5100 + 9;

uint32_t littleEndian32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[3]) << 24 | static_cast<uint32_t>(p[2]) << 16
           | static_cast<uint32_t>(p[1]) << 8 | p[0];
}

bool endsWith(const uint8_t* tail, size_t size, const char* text)
{
    size_t length = strlen(text);
    return size >= length && memcmp(tail + size - length, text, length) == 0;
}

uint64_t id3v1Length(const uint8_t* tail, size_t size)
{
    const size_t kTagBytes = 128;
    return size >= kTagBytes && memcmp(tail + size - kTagBytes, "TAG", 3) == 0 ? kTagBytes : 0;
}

// APEv2 footer: "APETAGEX", version, tag size (items and footer), item
// count, flags (bit 31: a header of 32 bytes precedes the items; bit 29:
// this is the header, not a footer), 8 reserved bytes.
uint64_t apeTagLength(const uint8_t* tail, size_t size)
{
    const size_t kFooterBytes = 32;
    if (size < kFooterBytes)
        return 0;
    const uint8_t* footer = tail + size - kFooterBytes;
    if (memcmp(footer, "APETAGEX", 8) != 0)
        return 0;
    uint32_t tagSize = littleEndian32(footer + 12);
    uint32_t flags = littleEndian32(footer + 20);
    if (tagSize < kFooterBytes || (flags & 1u << 29) != 0)
        return 0;
    return tagSize + ((flags & 1u << 31) != 0 ? kFooterBytes : 0);
}

// Lyrics3 v2: "LYRICSBEGIN", fields, the fields' size in 6 decimal digits,
// "LYRICS200".
uint64_t lyrics3v2Length(const uint8_t* tail, size_t size)
{
    const size_t kEndBytes = 6 + 9;
    if (size < kEndBytes || !endsWith(tail, size, "LYRICS200"))
        return 0;
    uint64_t fields = 0;
    for (const uint8_t* digit = tail + size - kEndBytes; digit < tail + size - 9; digit++) {
        if (*digit < '0' || *digit > '9')
            return 0;
        fields = fields * 10 + static_cast<uint64_t>(*digit - '0');
    }
    return fields + kEndBytes;
}

// Lyrics3 v1: "LYRICSBEGIN", at most 5100 bytes of lyrics, "LYRICSEND";
// no size field, so the start is searched for.
uint64_t lyrics3v1Length(const uint8_t* tail, size_t size)
{
    if (!endsWith(tail, size, "LYRICSEND"))
        return 0;
    const size_t kBeginBytes = 11;
    size_t earliest = size > kLyrics3v1LongestBytes ? size - kLyrics3v1LongestBytes : 0;
    for (size_t start = size - 9; start-- > earliest;) {
        if (start + kBeginBytes <= size - 9
            && memcmp(tail + start, "LYRICSBEGIN", kBeginBytes) == 0)
            return size - start;
    }
    return 0;
}

}  // namespace

// ID3v2: "ID3", major version and revision (never 0xFF), flags (0x10: a
// footer of 10 bytes follows), then the size of what follows the header in
// four bytes of 7 bits each.
uint64_t id3v2TagLength(const uint8_t* data, size_t size)
{
    const size_t kHeaderBytes = 10;
    if (size < kHeaderBytes || memcmp(data, "ID3", 3) != 0 || data[3] == 0xFF || data[4] == 0xFF)
        return 0;
    uint64_t body = 0;
    for (size_t i = 6; i < kHeaderBytes; i++) {
        if (data[i] >= 0x80)
            return 0;
        body = body << 7 | data[i];
    }
    return kHeaderBytes + body + ((data[5] & 0x10) != 0 ? kHeaderBytes : 0);
}

size_t trailerSearchLength(const uint8_t* tail, size_t size)
{
    return endsWith(tail, size, "LYRICSEND") ? kLyrics3v1LongestBytes : 128;
}

uint64_t trailerLength(const uint8_t* tail, size_t size)
{
    static uint64_t (*const kTrailers[])(const uint8_t*, size_t) = {
        id3v1Length, apeTagLength, lyrics3v2Length, lyrics3v1Length,
    };
    for (auto length : kTrailers) {
        if (uint64_t found = length(tail, size); found > 0)
            return found;
    }
    return 0;
}
