// The walk over an ID3v2 tag's frame headers. TagLib parses a tag from one
// read of the whole of it, so the only way to keep a picture's bytes off
// the disk is to hand TagLib zeros in their place. That is sound only
// where TagLib is sure to take those bytes for a picture's body or for
// padding, so the walk follows TagLib's rules exactly (ID3v2::Tag::parse,
// FrameFactory::createFrame and Frame::Header::setData):
// - frame positions are counted from the end of the 10-byte tag header,
//   over the tag bytes that TagLib's read delivers (the tag size, or less
//   where the file ends first);
// - a zero byte where a frame would start ends the frames: the rest is
//   padding;
// - a frame id must be four (ID3v2.2: three) of A-Z and 0-9;
// - sizes are 24 bits (ID3v2.2) or 32 bits (ID3v2.3) big-endian; ID3v2.4
//   sizes are synchsafe unless a byte has its top bit set, and TagLib
//   takes the plain 32-bit reading instead when the synchsafe one above
//   127 does not land on a frame id and the plain one does (a fix for
//   iTunes), its offsets wrapping at 32 bits;
// - a frame whose size is 0 or reaches past the tag bytes ends the walk.
// A frame parses only its own body, with one exception that ends the walk
// too: a frame with format flags (compressed, or with a data length
// indicator) can take its data from the bytes behind it. TagLib looks
// beyond a frame only where the ID3v2.4 size rule probes for a frame id;
// zeros are never one, and a probe that decides is one that finds the next
// frame, whose header is never left unread, so the zeros change no
// decision. Where the walk stops early it only leaves more bytes to read.
// Each frame header is read on its own: a larger read ahead would take in
// the start of the picture behind it.
#include "tags/unused_tag_bytes.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr off_t kTagHeaderSize = 10;
constexpr uint8_t kUnsynchronisedFlag = 0x80;
constexpr uint8_t kExtendedHeaderFlag = 0x40;
// Reads `count` bytes at `offset` of `source` into `out`; false when
// fewer are there.
bool readExactly(const byte_source& source, off_t offset, uint8_t* out, size_t count)
{
    return source.readAt(offset, out, count) == static_cast<ssize_t>(count);
}

uint32_t bigEndian(const uint8_t* bytes, size_t count)
{
    uint32_t value = 0;
    for (size_t i = 0; i < count; i++)
        value = (value << 8) | bytes[i];
    return value;
}

uint32_t synchsafe(const uint8_t* bytes)
{
    return (uint32_t{bytes[0]} << 21) | (uint32_t{bytes[1]} << 14) | (uint32_t{bytes[2]} << 7)
        | bytes[3];
}

bool isFrameIdCharacter(uint8_t c)
{
    return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

bool isFrameId(const uint8_t* id, size_t length)
{
    return std::all_of(id, id + length, isFrameIdCharacter);
}

// The tag bytes as TagLib holds them: `size` bytes from file offset 10.
struct tag_data {
    const byte_source& source;
    uint64_t size;

    // True when the four bytes at `position` form a frame id.
    bool hasFrameIdAt(uint64_t position) const
    {
        uint8_t id[4];
        return position + 4 <= size
            && readExactly(source, kTagHeaderSize + static_cast<off_t>(position), id, 4)
            && isFrameId(id, 4);
    }
};

// The size TagLib gives the ID3v2.4 frame whose header is `header` at
// `position` of `data`.
uint32_t id3v2_4FrameSize(const uint8_t* header, uint64_t position, const tag_data& data)
{
    const uint8_t* sizeBytes = header + 4;
    uint32_t plain = bigEndian(sizeBytes, 4);
    bool isSynchsafe = std::none_of(sizeBytes, sizeBytes + 4, [](uint8_t b) { return b & 0x80; });
    uint32_t size = isSynchsafe ? synchsafe(sizeBytes) : plain;
    if (size > 127 && !data.hasFrameIdAt(position + uint32_t{size + 10})
        && data.hasFrameIdAt(position + uint32_t{plain + 10}))
        return plain;
    return size;
}

}  // namespace

std::vector<byte_range> unusedID3v2Bytes(const byte_source& source)
{
    std::vector<byte_range> unused;
    uint8_t header[kTagHeaderSize];
    if (!readExactly(source, 0, header, sizeof(header)) || memcmp(header, "ID3", 3) != 0
        || std::any_of(header + 6, header + 10, [](uint8_t b) { return b & 0x80; }))
        return unused;
    uint8_t major = header[3];
    uint8_t flags = header[5];
    uint32_t tagSize = synchsafe(header + 6);
    if (tagSize < kSkipWorthyTagSize || (flags & kExtendedHeaderFlag) != 0
        || (major <= 3 && (flags & kUnsynchronisedFlag) != 0))
        return unused;

    tag_data data{source, std::min<uint64_t>(tagSize, static_cast<uint64_t>(
                                                          std::max<off_t>(source.size - kTagHeaderSize, 0)))};
    const bool isID3v2_2 = major < 3;
    const size_t idLength = isID3v2_2 ? 3 : 4;
    const size_t frameHeaderSize = isID3v2_2 ? 6 : 10;
    uint64_t position = 0;
    while (position + frameHeaderSize <= data.size) {
        uint8_t frame[10];
        off_t frameOffset = kTagHeaderSize + static_cast<off_t>(position);
        if (!readExactly(source, frameOffset, frame, frameHeaderSize))
            break;
        if (frame[0] == 0) {
            unused.push_back({frameOffset, static_cast<off_t>(data.size - position)});
            break;
        }
        if (!isFrameId(frame, idLength))
            break;
        if (!isID3v2_2 && frame[9] != 0)
            break;
        uint32_t size = isID3v2_2 ? bigEndian(frame + 3, 3)
                      : major == 3 ? bigEndian(frame + 4, 4)
                                   : id3v2_4FrameSize(frame, position, data);
        if (size == 0 || size > data.size - position)
            break;
        if (memcmp(frame, isID3v2_2 ? "PIC" : "APIC", idLength) == 0) {
            uint64_t bodyStart = position + frameHeaderSize;
            uint64_t bodyEnd = std::min<uint64_t>(bodyStart + size, data.size);
            if (bodyEnd > bodyStart)
                unused.push_back({kTagHeaderSize + static_cast<off_t>(bodyStart),
                                  static_cast<off_t>(bodyEnd - bodyStart)});
        }
        position += frameHeaderSize + size;
    }
    return unused;
}
