// The checks read the tags' bytes as TagLib will read them, through the
// same stream, so that what is counted is what TagLib would parse.
#include "tags/embedded_tags.h"

#include <cstdint>
#include <cstring>

#include <taglib/apefooter.h>
#include <taglib/apetag.h>
#include <taglib/id3v2header.h>

#include "tags/id3v1.h"
#include "tags/tag_limits.h"

namespace {

constexpr long kTagHeaderSize = 10;
constexpr long kAPEFooterSize = 32;
constexpr long kTrailerSize = static_cast<long>(kID3v1Size);

TagLib::ByteVector bytesAt(TagStream& stream, long offset, unsigned long count)
{
    stream.seek(offset, TagLib::IOStream::Beginning);
    return stream.readBlock(count);
}

bool readExactly(const byte_source& source, off_t offset, uint8_t* buffer, size_t size)
{
    return offset >= 0 && offset <= source.size - static_cast<off_t>(size)
        && source.readAt(offset, buffer, size) == static_cast<ssize_t>(size);
}

uint32_t sizeOf(const uint8_t* bytes, bool bigEndian)
{
    return bigEndian ? uint32_t{bytes[0]} << 24 | uint32_t{bytes[1]} << 16 | uint32_t{bytes[2]} << 8 | bytes[3]
                     : uint32_t{bytes[3]} << 24 | uint32_t{bytes[2]} << 16 | uint32_t{bytes[1]} << 8 | bytes[0];
}

// TagLib's rule: four characters from space to DEL.
bool isValidChunkName(const uint8_t* name)
{
    for (int i = 0; i < 4; i++) {
        if (name[i] < 32 || name[i] > 127)
            return false;
    }
    return true;
}

// TagLib's classes begin reading where the stream stands: a check leaves
// it at the start, where a class made after it expects it.
class StartAfterwards {
public:
    explicit StartAfterwards(TagStream& stream)
        : fStream(stream)
    {
    }
    ~StartAfterwards() { fStream.seek(0, TagLib::IOStream::Beginning); }
    StartAfterwards(const StartAfterwards&) = delete;
    StartAfterwards& operator=(const StartAfterwards&) = delete;

private:
    TagStream& fStream;
};

}  // namespace

bool id3v2WithinLimits(TagStream& stream, long offset)
{
    StartAfterwards start(stream);
    TagLib::ByteVector first = bytesAt(stream, offset, kTagHeaderSize);
    if (!first.startsWith(TagLib::ID3v2::Header::fileIdentifier()))
        return true;
    TagLib::ID3v2::Header header(first);
    if (header.tagSize() == 0)
        return true;
    return !exceedsFrameLimits(header, bytesAt(stream, offset + kTagHeaderSize, header.tagSize()));
}

bool endingAPEv2WithinLimits(TagStream& stream)
{
    StartAfterwards start(stream);
    long length = stream.length();
    bool trailer = length >= kTrailerSize
        && bytesAt(stream, length - kTrailerSize, 3) == TagLib::ByteVector("TAG");
    long footer = length - kAPEFooterSize - (trailer ? kTrailerSize : 0);
    if (footer < 0 || bytesAt(stream, footer, 8) != TagLib::APE::Tag::fileIdentifier())
        return true;
    TagLib::APE::Footer apeFooter(bytesAt(stream, footer, kAPEFooterSize));
    if (apeFooter.tagSize() <= kAPEFooterSize || apeFooter.tagSize() > static_cast<unsigned long>(length))
        return true;
    TagLib::ByteVector items = bytesAt(stream, footer + kAPEFooterSize - static_cast<long>(apeFooter.tagSize()),
                                       apeFooter.tagSize() - kAPEFooterSize);
    return countAPEParts(apeFooter, items) <= kMaxTagParts;
}

// TagLib skips a padding byte behind a chunk of odd size when it is zero
// or when a valid chunk name follows it.
long riffID3v2Offset(const byte_source& source, bool bigEndian)
{
    off_t offset = 12;
    uint8_t header[8];
    while (offset + 8 <= source.size && readExactly(source, offset, header, sizeof(header))) {
        if (!isValidChunkName(header))
            return -1;
        uint32_t size = sizeOf(header + 4, bigEndian);
        if (offset + 8 + static_cast<off_t>(size) > source.size)
            return -1;
        if (memcmp(header, "ID3 ", 4) == 0 || memcmp(header, "id3 ", 4) == 0)
            return static_cast<long>(offset + 8);
        offset += 8 + static_cast<off_t>(size);
        uint8_t after[5];
        if ((offset & 1) != 0 && readExactly(source, offset, after, 1)
            && (after[0] == 0 || (readExactly(source, offset, after, 5) && isValidChunkName(after + 1))))
            offset++;
    }
    return -1;
}
