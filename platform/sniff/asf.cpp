// ASF (Windows Media). shared-mime-info types every ASF file by the
// header object's GUID at 0 (big32 0x3026b275) as application/vnd.ms-asf,
// and its kinds audio/x-ms-wma and video/x-ms-wmv by name only. Here the
// content decides between them: the stream properties objects name each
// stream's type, and a file with an audio stream and no video stream is
// audio/x-ms-wma. They stand in the header itself or, for streams that
// need the extended properties, at the end of an extended stream
// properties object in the header extension.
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
constexpr guid kHeaderExtension = {0xB5, 0x03, 0xBF, 0x5F, 0x2E, 0xA9, 0xCF, 0x11,
                                   0x8E, 0xE3, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65};
constexpr guid kExtendedStreamProperties = {0xCB, 0xA5, 0xE6, 0x14, 0x72, 0xC6, 0x32, 0x43,
                                            0x83, 0x99, 0xA9, 0x69, 0x52, 0x06, 0x5B, 0x5A};
constexpr guid kVideoMedia = {0xC0, 0xEF, 0x19, 0xBC, 0x4D, 0x5B, 0xCF, 0x11,
                              0xA8, 0xFD, 0x00, 0x80, 0x5F, 0x5C, 0x44, 0x2B};

constexpr size_t kHeaderObjectBytes = 30;   // GUID, size, object count, two reserved
constexpr size_t kObjectHeaderBytes = 24;   // GUID, size
constexpr size_t kStreamTypeBytes = 16;     // the first field of stream properties
constexpr size_t kExtensionDataAt = 46;     // GUID, size, reserved GUID and word, data size
// An extended stream properties object's fields before its stream names,
// the last two the counts of names and of payload extension systems.
constexpr size_t kExtendedFixedBytes = 88;
// Real ones are some hundred bytes; a larger one is not looked into.
constexpr size_t kMaxExtendedStreamBytes = 4096;
constexpr int kMaxObjects = 1024;

struct asf_streams {
    bool audio = false;
    bool video = false;
};

bool isGuid(const uint8_t* data, const guid& expected)
{
    return memcmp(data, expected, sizeof(guid)) == 0;
}

// A walk over the header's objects, counting the objects it reads.
struct object_walk {
    const byte_reader& content;
    int objectsLeft = kMaxObjects;
    asf_streams streams;
};

// Notes the stream type of a stream properties object's first field.
void noteStreamType(const uint8_t* type, asf_streams* streams)
{
    streams->audio |= isGuid(type, kAudioMedia);
    streams->video |= isGuid(type, kVideoMedia);
}

// The stream properties object that may end an extended stream
// properties object (`object`, `size` bytes: the whole object), behind its
// fixed fields, its stream names and its payload extension systems.
void noteEmbeddedStream(const uint8_t* object, size_t size, asf_streams* streams)
{
    size_t at = kExtendedFixedBytes;
    if (size < at)
        return;
    size_t names = object[at - 4] | object[at - 3] << 8;
    size_t systems = object[at - 2] | object[at - 1] << 8;
    for (; names > 0 && at <= size && size - at >= 4; names--)
        at += 4 + static_cast<size_t>(object[at + 2] | object[at + 3] << 8);
    for (; systems > 0 && at <= size && size - at >= 22; systems--)
        at += 22 + littleEndian32(object + at + 18);
    if (names == 0 && systems == 0 && at <= size
        && size - at >= kObjectHeaderBytes + kStreamTypeBytes
        && isGuid(object + at, kStreamProperties))
        noteStreamType(object + at + kObjectHeaderBytes, streams);
}

void walkObjects(object_walk& walk, uint64_t at, uint64_t end, bool inExtension);

// Notes what the object of `size` bytes at `at` says of the streams, from
// its first bytes `header` (zeros where the content had none).
void noteObject(object_walk& walk, const uint8_t* header, uint64_t at, uint64_t size,
                bool inExtension)
{
    if (isGuid(header, kStreamProperties)) {
        if (size >= kObjectHeaderBytes + kStreamTypeBytes)
            noteStreamType(header + kObjectHeaderBytes, &walk.streams);
    } else if (isGuid(header, kHeaderExtension) && !inExtension) {
        if (size >= kExtensionDataAt)
            walkObjects(walk, at + kExtensionDataAt, at + size, true);
    } else if (isGuid(header, kExtendedStreamProperties) && inExtension
               && size <= kMaxExtendedStreamBytes) {
        uint8_t object[kMaxExtendedStreamBytes];
        size_t read = walk.content.readAt(at, object, size);
        noteEmbeddedStream(object, read, &walk.streams);
    }
}

// Walks the objects in [at, end), the header's or its extension's.
void walkObjects(object_walk& walk, uint64_t at, uint64_t end, bool inExtension)
{
    while (walk.objectsLeft-- > 0 && at <= end && end - at >= kObjectHeaderBytes) {
        uint8_t header[kObjectHeaderBytes + kStreamTypeBytes] = {};
        size_t read = walk.content.readAt(at, header, sizeof header);
        uint64_t size = read >= kObjectHeaderBytes ? littleEndian64(header + 16) : 0;
        if (size < kObjectHeaderBytes || size > end - at)
            return;
        noteObject(walk, header, at, size, inExtension);
        at += size;
    }
}

}  // namespace

sniffed sniffAsf(const uint8_t* head, size_t size, const byte_reader& content)
{
    if (size < sizeof(guid) || !isGuid(head, kHeaderObject))
        return std::nullopt;
    if (size < kHeaderObjectBytes)
        return content_type{"", "damaged (ASF cut in its header object)"};
    uint64_t headerEnd = std::min(littleEndian64(head + 16), content.size);
    object_walk walk{content, kMaxObjects, {}};
    walkObjects(walk, kHeaderObjectBytes, headerEnd, false);
    const asf_streams& streams = walk.streams;
    if (streams.video)
        return content_type{"", "video (ASF with a video stream)"};
    if (!streams.audio)
        return content_type{"", "not audio (ASF without an audio stream)"};
    return content_type{"audio/x-ms-wma", ""};
}
