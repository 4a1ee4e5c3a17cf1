// The signatures of the containers and formats come first and decide
// alone: they are exact, where MPEG frame sync is a heuristic that a
// FLAC file behind an ID3v2 tag or a WAV file of MP3 frames would pass.
// Only content that no sniffer knows is tried as MPEG audio.
#include "platform/sniff/content_type.h"

#include "platform/mpeg/mpeg_frame.h"
#include "platform/mpeg/mpeg_stream.h"

namespace {

constexpr size_t kTagHeaderBytes = 10;

// Where the ID3v2 tags at the start of `content` end: tags that reach
// past the end are not passed.
uint64_t endOfLeadingTags(const byte_reader& content)
{
    uint64_t at = 0;
    for (int tags = 0; tags < kMaxLeadingTags; tags++) {
        uint8_t header[kTagHeaderBytes];
        size_t read = content.readAt(at, header, sizeof header);
        uint64_t length = id3v2TagLength(header, read);
        if (length == 0 || length > content.size - at)
            break;
        at += length;
    }
    return at;
}

}  // namespace

sniffed sniffContainer(const byte_reader& content)
{
    byte_reader afterTags = readerFrom(content, endOfLeadingTags(content));
    uint8_t head[kSniffHeadBytes];
    size_t size = afterTags.readAt(0, head, sizeof head);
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
