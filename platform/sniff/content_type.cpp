// The signatures of the containers and formats come first and decide
// alone: they are exact, where MPEG frame sync is a heuristic that a
// FLAC file behind an ID3v2 tag or a WAV file of MP3 frames would pass.
// Only content that no sniffer knows is tried as MPEG audio.
#include "platform/sniff/content_type.h"

#include "platform/mpeg/mpeg_stream.h"
#include "platform/mpeg/tag_extents.h"

namespace {

// The content's first bytes after the ID3v2 tags at its start, into
// `head`, and where they start, into `start`; returns their count. Tags
// that reach past the end are not passed. Each tag's header is looked for in a head's worth of bytes, so
// that a file without tags is read once.
size_t headAfterLeadingTags(const byte_reader& content, uint8_t (&head)[kSniffHeadBytes],
                            uint64_t* start)
{
    uint64_t at = 0;
    size_t size = content.readAt(at, head, sizeof head);
    for (int tags = 0; tags < kMaxLeadingTags; tags++) {
        uint64_t length = id3v2TagLength(head, size);
        if (length == 0 || length > content.size - at)
            break;
        at += length;
        size = content.readAt(at, head, sizeof head);
    }
    *start = at;
    return size;
}

}  // namespace

sniffed sniffContainer(const byte_reader& content)
{
    uint8_t head[kSniffHeadBytes];
    uint64_t start = 0;
    size_t size = headAfterLeadingTags(content, head, &start);
    byte_reader afterTags = readerFrom(content, start);
    if (sniffed found = sniffSignature(head, size))
        return found;
    if (sniffed found = sniffOgg(head, size))
        return found;
    if (sniffed found = sniffMp4(head, size, afterTags))
        return found;
    return sniffAsf(head, size, afterTags);
}

content_type audioContentType(BFile& file)
{
    if (sniffed found = sniffContainer(fileReader(file)))
        return *found;
    if (isMpegAudio(file))
        return {kMpegAudioType, ""};
    return {"", "not a known audio format"};
}
