// ASF (Windows Media). shared-mime-info types every ASF file by the
// header object's GUID at 0 (big32 0x3026b275) as application/vnd.ms-asf,
// and its kinds audio/x-ms-wma and video/x-ms-wmv by name only. Here the
// content decides between them: the stream properties objects of the
// header name each stream's type, and a file with an audio stream and no
// video stream is audio/x-ms-wma.
//
// The header object's size is the file's word and may be anything (4 GB,
// past the end): the objects in it are walked by their 24-byte headers
// through bounded reads, at most kMaxObjects of them, never past the
// header, the file, or an object whose size cannot be.
#include <algorithm>
#include <cstring>

#include "platform/sniff/sniffers.h"

namespace {

using guid = uint8_t[16];

// The GUIDs as they lie in the file (the first three fields little-endian).
constexpr guid kHeaderObject = {0x30, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11,
                                0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};
constexpr guid kStreamProperties = {0x91, 0x07, 0xDC, 0xB7, 0xB7, 0xA9, 0xCF, 0x11,
                                    0x8E, 0xE6, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65};
constexpr guid kAudioMedia = {0x40, 0x9E, 0x69, 0xF8, 0x4D, 0x5B, 0xCF, 0x11,
                              0xA8, 0xFD, 0x00, 0x80, 0x5F, 0x5C, 0x44, 0x2B};
constexpr guid kVideoMedia = {0xC0, 0xEF, 0x19, 0xBC, 0x4D, 0x5B, 0xCF, 0x11,
                              0xA8, 0xFD, 0x00, 0x80, 0x5F, 0x5C, 0x44, 0x2B};

constexpr size_t kHeaderObjectBytes = 30;   // GUID, size, object count, two reserved
constexpr size_t kObjectHeaderBytes = 24;   // GUID, size
constexpr size_t kStreamTypeBytes = 16;     // the first field of stream properties
constexpr int kMaxObjects = 1024;

struct asf_streams {
    bool audio = false;
    bool video = false;
};

bool isGuid(const uint8_t* data, const guid& expected)
{
    return memcmp(data, expected, sizeof(guid)) == 0;
}

// Notes the stream types of the objects in [at, end).
asf_streams headerStreams(const byte_reader& content, uint64_t at, uint64_t end)
{
    asf_streams streams;
    for (int objects = 0; objects < kMaxObjects && at <= end && end - at >= kObjectHeaderBytes;
         objects++) {
        uint8_t object[kObjectHeaderBytes + kStreamTypeBytes];
        size_t read = content.readAt(at, object, sizeof object);
        uint64_t size = read >= kObjectHeaderBytes ? littleEndian64(object + 16) : 0;
        if (size < kObjectHeaderBytes || size > end - at)
            break;
        if (isGuid(object, kStreamProperties) && read == sizeof object) {
            streams.audio |= isGuid(object + kObjectHeaderBytes, kAudioMedia);
            streams.video |= isGuid(object + kObjectHeaderBytes, kVideoMedia);
        }
        at += size;
    }
    return streams;
}

}  // namespace

sniffed sniffAsf(const uint8_t* head, size_t size, const byte_reader& content)
{
    if (size < sizeof(guid) || !isGuid(head, kHeaderObject))
        return std::nullopt;
    if (size < kHeaderObjectBytes)
        return content_type{"", "damaged (ASF cut in its header object)"};
    uint64_t headerEnd = std::min(littleEndian64(head + 16), content.size);
    asf_streams streams = headerStreams(content, kHeaderObjectBytes, headerEnd);
    if (streams.video)
        return content_type{"", "video (ASF with a video stream)"};
    if (!streams.audio)
        return content_type{"", "not audio (ASF without an audio stream)"};
    return content_type{"audio/x-ms-wma", ""};
}
