// Ogg, after shared-mime-info's magic: "OggS" at 0, and the codec's name
// at 28, the start of the first packet of a page of one segment, as every
// stream's first page is (its packet is the codec's short identification
// header):
//   audio/x-vorbis+ogg  "\x01vorbis"
//   audio/x-opus+ogg    "OpusHead"
//   audio/x-speex+ogg   "Speex   "
//   audio/x-flac+ogg    "\x7f" "FLAC" (the mapping's header) or "fLaC"
//   video/x-theora+ogg  "\x80theora"
// Here the packet is found through the page's segment table rather than
// at a fixed 28, and its name must lie within the packet that the table
// gives; a page whose table or packet reaches past the bytes there are is
// damaged. The page's checksum is left to the readers, as the desktop
// leaves it.
#include <cstring>

#include "platform/sniff/sniffers.h"

namespace {

constexpr size_t kPageHeaderBytes = 27;    // "OggS" to the segment count
constexpr size_t kSegmentCountAt = 26;

struct ogg_codec {
    const char* name;
    size_t length;      // of the name, which may hold no NUL but ends no string
    const char* type;   // empty for a codec that is no audio
    const char* reason;
};

constexpr ogg_codec kCodecs[] = {
    {"\x01vorbis", 7, "audio/x-vorbis+ogg", ""},
    {"OpusHead", 8, "audio/x-opus+ogg", ""},
    {"Speex   ", 8, "audio/x-speex+ogg", ""},
    {"\x7f" "FLAC", 5, "audio/x-flac+ogg", ""},
    {"fLaC", 4, "audio/x-flac+ogg", ""},
    {"\x80theora", 7, "", "video (Ogg Theora)"},
};

// The length of the first packet by the lacing values of the segment
// table at `table` (`count` entries): the values up to the first below
// 255, which ends it.
size_t firstPacketLength(const uint8_t* table, size_t count)
{
    size_t length = 0;
    for (size_t i = 0; i < count; i++) {
        length += table[i];
        if (table[i] < 255)
            break;
    }
    return length;
}

}  // namespace

sniffed sniffOgg(const uint8_t* head, size_t size)
{
    if (size < 4 || memcmp(head, "OggS", 4) != 0)
        return std::nullopt;
    if (size < kPageHeaderBytes)
        return content_type{"", "damaged (Ogg page cut in its header)"};
    size_t segments = head[kSegmentCountAt];
    size_t packetAt = kPageHeaderBytes + segments;
    if (segments == 0 || packetAt > size)
        return content_type{"", "damaged (Ogg page without its segment table)"};
    size_t packetLength = firstPacketLength(head + kPageHeaderBytes, segments);
    for (const ogg_codec& codec : kCodecs) {
        if (packetLength >= codec.length && packetAt + codec.length <= size
            && memcmp(head + packetAt, codec.name, codec.length) == 0)
            return content_type{codec.type, codec.reason};
    }
    if (packetAt + 8 > size)
        return content_type{"", "damaged (Ogg page cut in its first packet)"};
    return content_type{"", "not a known audio format (Ogg of another codec)"};
}
