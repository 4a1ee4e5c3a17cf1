// Builders of ID3 tags from fields, for the tests, the fuzz seeds and the
// example files: ID3v2.2, 2.3 and 2.4 tags at the start of a file (every
// text encoding, comments, pictures, extended headers,
// unsynchronisation), ID3v1 and ID3v1.1 trailers at its end.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// A text frame's body: the encoding byte (0 ISO-8859-1, 1 Unicode), then
// `text` as it is.
std::string textBody(const std::string& text, uint8_t encoding = 0);

// How a text is written in an ID3v2 frame: the encoding byte and the bytes.
enum class TextEncoding {
    Latin1,        // 0
    Utf16,         // 1, little-endian behind the byte order mark FF FE
    Utf16BigBom,   // 1, big-endian behind the byte order mark FE FF
    Utf16NoBom,    // 1, little-endian without a byte order mark
    Utf16BE,       // 2, big-endian, no byte order mark
    Utf8,          // 3
};

// A text frame's body: the encoding byte, then the UTF-8 `values` in
// `encoding`, separated by the encoding's zero (as ID3v2.4 lists several
// values). A UTF-16 value behind the first carries no byte order mark of
// its own.
std::string textBody(const std::vector<std::string>& values, TextEncoding encoding);

// A comment frame's body (COMM, COM): encoding, language "eng", then the
// UTF-8 `description` and `text` in `encoding`, the first terminated.
std::string commentBody(const std::string& description, const std::string& text,
                        TextEncoding encoding = TextEncoding::Latin1);

// A picture frame's body of ID3v2.3 and 2.4 (APIC): Latin-1 encoding,
// "image/jpeg", front cover, an empty description, then `imageBytes` bytes
// of image.
std::string pictureBody(size_t imageBytes);
// The same in the ID3v2.2 layout (PIC): image format "JPG".
std::string pictureBody2_2(size_t imageBytes);

// The header of a frame `id` declaring `bodySize` body bytes, in the layout
// of major version `major`: ID3v2.2 (3-character id, 24-bit size) for 0 to
// 2, ID3v2.3 (4-character id, 32-bit size, two flag bytes) for 3, ID3v2.4
// (synchsafe size) above; `formatFlags` is the second flag byte.
std::string id3v2FrameHeader(uint8_t major, const std::string& id, uint32_t bodySize,
                             uint8_t formatFlags = 0);

// A whole frame `id` holding `body`, in the layout of version `major`.
std::string id3v2Frame(uint8_t major, const std::string& id, const std::string& body);

// A chapter's body (CHAP): the element id `elementId` and its zero, four
// zero times and offsets, then the frames `embedded`.
std::string chapterBody(const std::string& elementId, const std::string& embedded);

// A table of contents' body (CTOC): the element id `elementId` and its
// zero, the flags (top level, ordered), the count and the zero-ended ids
// of `children`, then the frames `embedded`.
std::string tableOfContentsBody(const std::string& elementId,
                                const std::vector<std::string>& children,
                                const std::string& embedded);

// `bytes` as a zlib stream, runs of zero bytes a thousand times smaller.
std::string zlibStream(const std::string& bytes);

// An ID3v2.4 frame `id` holding `body` compressed, behind the data length
// (compressed and data length format flags).
std::string compressedFrame4(const std::string& id, const std::string& body);

// `depth` tables of contents of version `major`, each embedding the next:
// 14 bytes a level, built in one pass.
std::string nestedTablesOfContents(uint8_t major, size_t depth);

// A tag header of version `major`.`revision` with the tag flags `flags`,
// whose size bytes carry `size` 7 bits a byte.
std::string id3v2Header(uint8_t major, uint32_t size, uint8_t revision = 0, uint8_t flags = 0);

constexpr uint8_t kUnsynchronisedTag = 0x80;
constexpr uint8_t kExtendedHeader = 0x40;

// An extended header of version `major` (3: its size excludes itself, 4:
// synchsafe and counting itself) with no flags set.
std::string id3v2ExtendedHeader(uint8_t major);

// `bytes` unsynchronised: a zero byte behind every 0xFF that is followed by
// a byte of 0xE0 or more, by a zero byte, or by nothing.
std::string unsynchronised(const std::string& bytes);

// A tag header whose four size bytes are `sizeBytes` as they are.
std::string id3v2HeaderWithSizeBytes(uint8_t major, const std::array<uint8_t, 4>& sizeBytes);

// A tag of version `major`: its header, `frames`, then `padding` zero bytes,
// the size counting both.
std::string id3v2Tag(uint8_t major, const std::string& frames, size_t padding = 0);

// A tag of version `major` with the tag flags `flags`, whose body (all
// behind the header: extended header, frames, padding) is `body`.
std::string id3v2TagWithBody(uint8_t major, uint8_t flags, const std::string& body);

// The fields of an ID3v1 trailer. Texts longer than their field are cut,
// shorter ones padded with `fill`.
struct ID3v1Fields {
    std::string title{};
    std::string artist{};
    std::string album{};
    std::string year{};
    std::string comment{};
    int track = -1;       // 0 to 255: the ID3v1.1 form with this track byte
    uint8_t genre = 255;
    char fill = '\0';
};

// The 128 bytes of the trailer `fields` describe.
std::string id3v1Trailer(const ID3v1Fields& fields);
