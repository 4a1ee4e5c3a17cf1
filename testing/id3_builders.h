// Builders of ID3 tags from fields, for the tests, the fuzz seeds and the
// example files: ID3v2.2 and ID3v2.3 tags at the start of a file, ID3v1
// and ID3v1.1 trailers at its end.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

// A text frame's body: the encoding byte (0 ISO-8859-1, 1 Unicode), then
// `text` as it is.
std::string textBody(const std::string& text, uint8_t encoding = 0);

// The header of a frame `id` declaring `bodySize` body bytes, in the layout
// of major version `major`: ID3v2.2 (3-character id, 24-bit size) for 0 to
// 2, ID3v2.3 (4-character id, 32-bit size, two zero flag bytes) for 3.
std::string id3v2FrameHeader(uint8_t major, const std::string& id, uint32_t bodySize);

// A whole frame `id` holding `body`, in the layout of version `major`.
std::string id3v2Frame(uint8_t major, const std::string& id, const std::string& body);

// A tag header of version `major`.`revision` whose size bytes carry `size`
// 7 bits a byte.
std::string id3v2Header(uint8_t major, uint32_t size, uint8_t revision = 0);

// A tag header whose four size bytes are `sizeBytes` as they are.
std::string id3v2HeaderWithSizeBytes(uint8_t major, const std::array<uint8_t, 4>& sizeBytes);

// A tag of version `major`: its header, `frames`, then `padding` zero bytes,
// the size counting both.
std::string id3v2Tag(uint8_t major, const std::string& frames, size_t padding = 0);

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
