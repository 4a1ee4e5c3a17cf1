// The --all-tags reader of MPEG audio. TagLib parses the tags; this file
// finds them in the file, takes their values field by field by the rules
// of tag_values.h, and says when a tag was there that TagLib could not
// read. The tag classes are used directly, not
// TagLib::MPEG::File: that one also looks for an ID3v2 tag behind leading
// junk and for the first audio frame, reading far into a file that does
// not start with one.
#include "tags/taglib_reader.h"

#include <memory>
#include <optional>
#include <vector>

#include <taglib/apefooter.h>
#include <taglib/apetag.h>
#include <taglib/id3v1tag.h>
#include <taglib/id3v2header.h>
#include <taglib/id3v2synchdata.h>
#include <taglib/id3v2tag.h>

#include "tags/id3v1.h"
#include "tags/id3v2.h"
#include "tags/plain_id3v1.h"
#include "tags/plain_id3v2.h"
#include "tags/tag_limits.h"
#include "tags/tag_values.h"
#include "tags/unused_tag_bytes.h"

namespace {

constexpr long kTrailerSize = static_cast<long>(kID3v1Size);
constexpr long kAPEFooterSize = 32;
constexpr long kTagHeaderSize = 10;


TagLib::ByteVector bytesAt(TagStream& stream, long offset, TagLib::IOStream::Position from,
                           unsigned long count)
{
    stream.seek(offset, from);
    return stream.readBlock(count);
}

// Where the first frame of the tag with the 10-byte header `header` lies,
// behind an extended header, whose size counts itself in ID3v2.4 and does
// not in ID3v2.3.
long firstFrameOffset(TagStream& stream, const TagLib::ID3v2::Header& header)
{
    if (!header.extendedHeader())
        return kTagHeaderSize;
    TagLib::ByteVector size = bytesAt(stream, kTagHeaderSize, TagLib::IOStream::Beginning, 4);
    if (size.size() < 4)
        return kTagHeaderSize;
    long extended = header.majorVersion() >= 4 ? static_cast<long>(TagLib::ID3v2::SynchData::toUInt(size))
                                               : 4 + static_cast<long>(size.toUInt());
    return kTagHeaderSize + extended;
}

// Reads the ID3v2 tag at the start of `stream`, if there is one, into
// `values`, with `unused` left unread. The tag's bytes are read once; a
// plain tag is read without TagLib (plain_id3v2.h), any other TagLib
// parses from memory: it would read them a second time, and look behind
// the tag for another one, which nothing here takes from.
// False when one is there that TagLib took nothing from: a header cut
// short, a size that is not synchsafe, or no frame although the tag does
// not begin with padding (or the file ends where it begins), or one beyond
// the limits of tag_limits.h, which TagLib is not given.
bool readID3v2(TagStream& stream, const std::vector<byte_range>& unused, tag_values& values)
{
    TagLib::ByteVector start = bytesAt(stream, 0, TagLib::IOStream::Beginning, kTagHeaderSize);
    if (!start.startsWith(TagLib::ID3v2::Header::fileIdentifier()))
        return true;
    TagLib::ID3v2::Header header(start);
    // The unused ranges hold nothing of the frames that TagLib takes from
    // this tag; a tag that claims more than the file holds can reach over
    // the trailers, which the other readers must see as they are.
    stream.setUnread(unused);
    TagLib::ByteVector tagBytes = bytesAt(stream, 0, TagLib::IOStream::Beginning,
                                          kTagHeaderSize + static_cast<unsigned long>(header.tagSize()));
    stream.setUnread({});
    if (header.tagSize() != 0 && exceedsFrameLimits(header, tagBytes.mid(kTagHeaderSize)))
        return false;
    std::optional<tag_values> plain =
        plainID3v2Values(reinterpret_cast<const uint8_t*>(tagBytes.data()), tagBytes.size());
    if (plain) {
        values = *plain;
        return true;
    }
    TagStream tagStream(memorySource(reinterpret_cast<const uint8_t*>(tagBytes.data()), tagBytes.size()));
    StreamFile tagFile(&tagStream);
    TagLib::ID3v2::Tag tag(&tagFile, 0);
    values = id3v2Values(tag);
    if (!tag.frameList().isEmpty())
        return true;
    if (tag.header()->tagSize() == 0)
        return start.size() == kTagHeaderSize && start.mid(6, 4) == TagLib::ByteVector(4, '\0');
    long first = firstFrameOffset(tagStream, *tag.header());
    if (first >= kTagHeaderSize + static_cast<long>(tag.header()->tagSize()))
        return true;
    TagLib::ByteVector firstByte = bytesAt(tagStream, first, TagLib::IOStream::Beginning, 1);
    return !firstByte.isEmpty() && firstByte[0] == '\0';
}

// True when the ID3v1 trailer's "TAG" ends the stream.
bool hasID3v1(TagStream& stream)
{
    return stream.length() >= kTrailerSize
        && bytesAt(stream, -kTrailerSize, TagLib::IOStream::End, 3) == TagLib::ByteVector("TAG");
}

// True when TagLib may parse the APEv2 tag whose footer is at `footer`:
// its items, read as APE::Tag::read reads them, are within the part
// limit.
bool isAPEParsableByTagLib(TagStream& stream, long footer)
{
    TagLib::APE::Footer apeFooter(bytesAt(stream, footer, TagLib::IOStream::Beginning, kAPEFooterSize));
    if (apeFooter.tagSize() <= kAPEFooterSize || apeFooter.tagSize() > stream.length())
        return true;
    TagLib::ByteVector items = bytesAt(stream, footer + kAPEFooterSize - static_cast<long>(apeFooter.tagSize()),
                                       TagLib::IOStream::Beginning, apeFooter.tagSize() - kAPEFooterSize);
    return countAPEParts(apeFooter, items) <= kMaxTagParts;
}

// The values of the ID3v1 trailer that ends `stream`, read without
// TagLib where plain_id3v1.h can.
tag_values id3v1TrailerValues(StreamFile& file, TagStream& stream)
{
    TagLib::ByteVector trailer = bytesAt(stream, -kTrailerSize, TagLib::IOStream::End, kTrailerSize);
    std::optional<tag_values> plain = trailer.size() == kTrailerSize
        ? plainID3v1Values(reinterpret_cast<const uint8_t*>(trailer.data()))
        : std::nullopt;
    if (plain)
        return *plain;
    TagLib::ID3v1::Tag tag(&file, stream.length() - kTrailerSize);
    return id3v1Values(tag);
}

// Reads the APEv2 tag whose footer ends the stream or stands in front of
// the ID3v1 trailer, if there is one, into `values`. False when one is
// there whose items TagLib could not read, or is not given for their
// count.
bool readAPE(StreamFile& file, TagStream& stream, bool id3v1, tag_values& values)
{
    long footer = stream.length() - kAPEFooterSize - (id3v1 ? kTrailerSize : 0);
    if (footer < 0
        || bytesAt(stream, footer, TagLib::IOStream::Beginning, 8) != TagLib::APE::Tag::fileIdentifier())
        return true;
    if (!isAPEParsableByTagLib(stream, footer))
        return false;
    TagLib::APE::Tag tag(&file, footer);
    values = apeValues(tag);
    return !tag.itemListMap().isEmpty() || tag.footer()->itemCount() == 0;
}

// The bytes of the first frames that the stream analysis reads behind
// the tag.
constexpr size_t kFirstFrameBytes = 4096;

// Reads a small ID3v2 tag at the start of `file` (whose bytes `source`
// gives, its header kept) together with the first frames behind it, which
// the stream analysis reads next: the file keeps them, so that one read
// serves both. A large tag is read as unusedID3v2Bytes leaves it.
void readTagWithFirstFrames(const BFile& file, const byte_source& source)
{
    uint8_t start[kID3v2HeaderSize];
    id3v2_header header;
    if (source.readAt(0, start, sizeof(start)) != static_cast<ssize_t>(sizeof(start))
        || !parseID3v2Header(start, sizeof(start), header)
        || decodeTagSize(header) >= kSkipWorthyTagSize)
        return;
    size_t size = kID3v2HeaderSize + decodeTagSize(header) + kFirstFrameBytes;
    file.ReadAt(0, std::make_unique_for_overwrite<char[]>(size).get(), size);
}

}  // namespace

bool readAllTags(TagStream& stream, const std::vector<byte_range>& unusedID3v2,
                 audio_attrs& attrs, const retrieval_options& options, value_sources* sources)
{
    StreamFile file(&stream);
    tag_values id3v2;
    tag_values ape;
    tag_values id3v1;
    bool readable = options.noID3v2 || readID3v2(stream, unusedID3v2, id3v2);
    bool trailer = hasID3v1(stream);
    readable = readAPE(file, stream, trailer, ape) && readable;
    if (trailer)
        id3v1 = id3v1TrailerValues(file, stream);

    tag_values values = id3v2;
    takeMissing(values, ape);
    takeMissing(values, id3v1);
    storeValues(values, attrs, sources);
    return readable;
}

bool retrieveAllTags(const BFile& file, audio_attrs& attrs, const retrieval_options& options,
                     value_sources* sources)
{
    // The stream analysis that follows looks at the last 512 bytes for the
    // tags there; the file keeps what was read, so that one read serves both.
    constexpr off_t kAnalysedTailBytes = 512;
    byte_source source = withEndsKept(fileSource(file), options.useMediaKit ? kAnalysedTailBytes : kKeptTailBytes);
    TagStream stream(source);
    // With -2 the ID3v2 tag is not parsed: its frames need no walk.
    std::vector<byte_range> unused = options.noID3v2 ? std::vector<byte_range>()
                                                     : unusedID3v2Bytes(source);
    if (unused.empty())
        readTagWithFirstFrames(file, source);
    return readAllTags(stream, unused, attrs, options, sources);
}
