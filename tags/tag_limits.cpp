// The counts follow TagLib 1.13 step by step: ID3v2::Tag::parse for the
// frames of the tag, FrameFactory::createFrame for each frame,
// Frame::fieldData for a frame's body (zlib::decompress for a compressed
// one), ChapterFrame and TableOfContentsFrame::parseFields for the frames
// they embed, TextIdentificationFrame::parseFields for the values of a
// text frame, and APE::Tag::parse and APE::Item::parse for APEv2 items.
// Frame headers are read by TagLib's own Frame::Header, so that sizes come
// out as TagLib has them (ID3v2.4 sizes that are not synchsafe, iTunes'
// plain sizes), and the loops keep TagLib's unsigned arithmetic: where a
// count runs below zero it wraps, and the frames end at the next frame
// that does not fit. The frame count recurses as TagLib does, but stops
// one level past the limit.
#include "tags/tag_limits.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string_view>

#include <zlib.h>

#include <taglib/apefooter.h>
#include <taglib/id3v2extendedheader.h>
#include <taglib/id3v2footer.h>
#include <taglib/id3v2frame.h>
#include <taglib/id3v2header.h>
#include <taglib/id3v2synchdata.h>
#include <taglib/tbytevector.h>
#include <taglib/tstring.h>

namespace {

using TagLib::ByteVector;
namespace SynchData = TagLib::ID3v2::SynchData;

// TagLib keeps its frame header parser for the frame classes; a frame
// class of our own, never made, lends it to the walk.
class Frame : public TagLib::ID3v2::Frame {
public:
    using TagLib::ID3v2::Frame::Header;
    using TagLib::ID3v2::Frame::headerSize;
};

bool isWithinLimits(const frame_census& census)
{
    return census.frames + census.values <= kMaxTagParts && census.inflated <= kMaxInflatedBytes
        && census.compressedInput <= kMaxCompressedInputBytes && census.nesting <= kMaxFrameNesting
        && !census.compressedHolder;
}

struct frame_walk {
    unsigned int version;    // the tag's major version
    bool unsynchronised;     // the tag's flag; in ID3v2.4 it decodes each frame
    frame_census census;
};

enum class frame_kind { Other, Text, Chapter, TableOfContents };

// A frame as createFrame makes it.
struct made_frame {
    unsigned int size = 0;  // its body, as the frames behind it are found
    frame_kind kind = frame_kind::Other;
    bool compressed = false;
    ByteVector fields;      // the body that parseFields is given; empty for Other
};

bool isFrameIdCharacter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// The frames that createFrame makes text frames of: every id that begins
// with T, Apple's four, and the involved people lists that TagLib turns
// into TIPL.
frame_kind kindOf(const ByteVector& id)
{
    static const char* const kTextIds[] = {"WFED", "MVNM", "MVIN", "GRP1", "IPLS", "IPL"};
    if (id == "CHAP")
        return frame_kind::Chapter;
    if (id == "CTOC")
        return frame_kind::TableOfContents;
    if (id.startsWith("T")
        || std::any_of(std::begin(kTextIds), std::end(kTextIds), [&](const char* text) { return id == text; }))
        return frame_kind::Text;
    return frame_kind::Other;
}

// Inflates `data` as TagLib's zlib::decompress does, stopping once the
// bytes inflated in the walk pass kMaxInflatedBytes; what TagLib would
// give, nothing on a broken stream, and the count in the census either
// way, since TagLib holds the bytes before it drops them.
ByteVector inflated(const ByteVector& data, frame_walk& walk)
{
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK)
        return {};
    // zlib reads the input through a pointer that is not const, but only
    // reads it.
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = data.size();
    ByteVector out;
    constexpr unsigned int kChunk = 64 * 1024;
    bool broken = false;
    do {
        unsigned int offset = out.size();
        out.resize(offset + kChunk);
        stream.next_out = reinterpret_cast<Bytef*>(out.data() + offset);
        stream.avail_out = kChunk;
        int result = inflate(&stream, Z_NO_FLUSH);
        out.resize(out.size() - stream.avail_out);
        walk.census.inflated += out.size() - offset;
        broken = result == Z_STREAM_ERROR || result == Z_NEED_DICT || result == Z_DATA_ERROR
            || result == Z_MEM_ERROR;
    } while (!broken && stream.avail_out == 0 && isWithinLimits(walk.census));
    inflateEnd(&stream);
    return broken ? ByteVector() : out;
}

// The body Frame::fieldData hands to parseFields: behind the header (and a
// data length), as long as the header or the data length says, taken from
// the frame's bytes after ID3v2.4 unsynchronisation is undone; a data
// length can reach past the frame. A compressed body is inflated from
// there to the end of the bytes that hold the frame.
ByteVector fieldData(const ByteVector& data, const Frame::Header& header, frame_walk& walk)
{
    const unsigned int headerSize = Frame::headerSize(walk.version);
    ByteVector frameData = data;
    if (walk.version > 3 && (walk.unsynchronised || header.unsynchronisation()))
        frameData = data.mid(0, headerSize) + SynchData::decode(data.mid(headerSize, header.frameSize()));
    unsigned int offset = headerSize;
    unsigned int length = header.frameSize();
    if (header.compression() || header.dataLengthIndicator()) {
        length = SynchData::toUInt(frameData.mid(headerSize, 4));
        offset += 4;
    }
    if (header.compression()) {
        if (frameData.size() <= offset)
            return {};
        // TagLib copies all the bytes behind the frame's header to inflate
        // them.
        walk.census.compressedInput += frameData.size() - offset;
        return isWithinLimits(walk.census) ? inflated(frameData.mid(offset), walk) : ByteVector();
    }
    return frameData.mid(offset, length);
}

// The frame createFrame makes of `data` (the bytes from the frame's header
// to the end of what holds it) into `frame`; false where it makes none,
// which ends the frames there. An encrypted frame is kept as its bytes,
// whatever its id; every other compressed frame is inflated, whatever its
// id.
bool makeFrame(const ByteVector& data, frame_walk& walk, made_frame& frame)
{
    Frame::Header header(data, walk.version);
    ByteVector id = header.frameID();
    if (id.size() != (walk.version < 3 ? 3u : 4u)
        || header.frameSize() <= (header.dataLengthIndicator() ? 4u : 0u)
        || header.frameSize() > data.size())
        return false;
    // iTunes writes ID3v2.2 frames into ID3v2.3 tags.
    if (walk.version == 3 && id[3] == '\0')
        id = id.mid(0, 3);
    if (!std::all_of(id.begin(), id.end(), isFrameIdCharacter))
        return false;
    frame.size = header.frameSize();
    if (header.encryption())
        return true;
    frame.kind = kindOf(id);
    frame.compressed = header.compression();
    bool holdsFrames = frame.kind == frame_kind::Chapter || frame.kind == frame_kind::TableOfContents;
    // A compressed frame that holds frames is refused, never inflated.
    if (holdsFrames && frame.compressed)
        return true;
    if (frame.compressed || frame.kind != frame_kind::Other)
        frame.fields = fieldData(data, header, walk);
    return true;
}

// The pieces that TextIdentificationFrame::parseFields splits the text
// fields `fields` into, empty ones too: behind the encoding byte, with
// trailing zeros left off, split at the encoding's zero (two bytes at an
// even offset in UTF-16; one at an even offset for an encoding byte that
// TagLib does not know).
size_t textValueCount(const ByteVector& fields)
{
    if (fields.size() < 2)
        return 0;
    // TagLib takes the byte for a String::Type whatever its value; it is
    // compared here as a number, which any byte is.
    const int encoding = static_cast<unsigned char>(fields[0]);
    const bool isUTF16 = encoding == TagLib::String::UTF16 || encoding == TagLib::String::UTF16BE
        || encoding == TagLib::String::UTF16LE;
    int byteAlign = encoding == TagLib::String::Latin1 || encoding == TagLib::String::UTF8 ? 1 : 2;
    int length = static_cast<int>(fields.size()) - 1;
    while (length > 0 && fields[length] == 0)
        length--;
    while (length % byteAlign != 0)
        length++;
    ByteVector text = fields.mid(1, static_cast<unsigned int>(length));
    ByteVector delimiter(isUTF16 ? 2 : 1, '\0');
    size_t pieces = 1;
    for (int offset = text.find(delimiter, 0, byteAlign); offset != -1;
         offset = text.find(delimiter, static_cast<unsigned int>(offset) + delimiter.size(), byteAlign))
        pieces++;
    return pieces;
}

// The position behind the zero that ends the Latin-1 string at `position`
// of `fields`; `position` itself where no zero follows, as
// Frame::readStringField leaves it.
int behindString(const ByteVector& fields, int position)
{
    int end = fields.find(ByteVector(1, '\0'), static_cast<unsigned int>(position));
    return end < position ? position : end + 1;
}

// Where the embedded frames of `frame` begin in its fields: behind the
// element id and the four times of a chapter, or behind the element id,
// the flags, the entry count and the child ids of a table of contents.
// -1 when the fields are too short to hold any.
int embeddedFramesStart(const made_frame& frame)
{
    const ByteVector& fields = frame.fields;
    if (frame.kind == frame_kind::Chapter)
        return fields.size() < 18 ? -1 : behindString(fields, 0) + 16;
    if (fields.size() < 6)
        return -1;
    int position = behindString(fields, 0) + 1;
    unsigned int entryCount = static_cast<unsigned char>(fields.at(static_cast<unsigned int>(position++)));
    for (unsigned int i = 0; i < entryCount; i++)
        position = behindString(fields, position);
    return position;
}

bool visitFrame(const made_frame& frame, int nesting, frame_walk& walk);

// Visits the frames that `frame` embeds, as parseFields finds them, each
// held by `nesting` frames; false once a limit is passed.
bool visitEmbeddedFrames(const made_frame& frame, int nesting, frame_walk& walk)
{
    const unsigned int headerSize = Frame::headerSize(walk.version);
    int start = embeddedFramesStart(frame);
    if (start < 0)
        return true;
    unsigned int position = static_cast<unsigned int>(start);
    unsigned int size = frame.fields.size() - position;
    if (size < headerSize)
        return true;
    for (unsigned int offset = 0; offset < size - headerSize;) {
        made_frame embedded;
        if (!makeFrame(frame.fields.mid(position + offset), walk, embedded))
            return true;
        if (!visitFrame(embedded, nesting, walk))
            return false;
        offset += embedded.size + headerSize;
    }
    return true;
}

// Counts `frame`, which `nesting` frames hold, with its values and the
// frames it embeds; false once a limit is passed.
bool visitFrame(const made_frame& frame, int nesting, frame_walk& walk)
{
    frame_census& census = walk.census;
    census.frames++;
    if (frame.kind == frame_kind::Text)
        census.values += textValueCount(frame.fields);
    if (frame.kind == frame_kind::Chapter || frame.kind == frame_kind::TableOfContents) {
        census.nesting = std::max(census.nesting, nesting + 1);
        census.compressedHolder = census.compressedHolder || frame.compressed;
        if (isWithinLimits(walk.census))
            return visitEmbeddedFrames(frame, nesting + 1, walk);
    }
    return isWithinLimits(walk.census);
}

}  // namespace

frame_census countFrames(const TagLib::ID3v2::Header& header, const ByteVector& tagData)
{
    ByteVector data = tagData;
    if (header.unsynchronisation() && header.majorVersion() <= 3)
        data = SynchData::decode(data);
    unsigned int position = 0;
    unsigned int length = data.size();
    if (header.extendedHeader()) {
        TagLib::ID3v2::ExtendedHeader extended;
        extended.setData(data);
        if (extended.size() <= data.size()) {
            position += extended.size();
            length -= extended.size();
        }
    }
    if (header.footerPresent() && TagLib::ID3v2::Footer::size() <= length)
        length -= TagLib::ID3v2::Footer::size();

    frame_walk walk{header.majorVersion(), header.unsynchronisation(), {}};
    const unsigned int headerSize = Frame::headerSize(walk.version);
    while (position < length - headerSize && data.at(position) != 0) {
        made_frame frame;
        if (!makeFrame(data.mid(position), walk, frame) || !visitFrame(frame, 0, walk))
            break;
        position += frame.size + headerSize;
    }
    return walk.census;
}

namespace {

// True when a frame header whose second flag byte has one of `flags` set
// could begin at `frame`: a frame id there (or, in ID3v2.3, the three
// characters and the zero that iTunes writes).
bool mayBeFlaggedFrame(const char* frame, unsigned int version, unsigned char flags)
{
    if ((static_cast<unsigned char>(frame[9]) & flags) == 0)
        return false;
    return isFrameIdCharacter(frame[0]) && isFrameIdCharacter(frame[1]) && isFrameIdCharacter(frame[2])
        && (isFrameIdCharacter(frame[3]) || (version == 3 && frame[3] == '\0'));
}

}  // namespace

// Without compression or a data length, each frame's body is the frame's
// own bytes, and each of its values takes at least one of them: frames and
// values together are fewer than the tag's bytes. Without a frame that
// holds frames nothing nests. Whatever frame TagLib finds lies at some
// offset, so looking at every offset misses none, however TagLib sizes
// the frames before it.
bool plainlyWithinFrameLimits(const TagLib::ID3v2::Header& header, const ByteVector& data)
{
    unsigned int version = header.majorVersion();
    if (version < 2 || version > 4 || (version <= 3 && header.unsynchronisation())
        || data.size() > kMaxTagParts)
        return false;
    std::string_view bytes(data.data(), data.size());
    if (bytes.find("CHAP") != std::string_view::npos || bytes.find("CTOC") != std::string_view::npos)
        return false;
    // ID3v2.2 frames have no flags; ID3v2.3 marks compression, ID3v2.4
    // compression and a data length, in the second flag byte.
    const unsigned char flags = version == 2 ? 0x00 : version == 3 ? 0x80 : 0x09;
    constexpr size_t kFrameHeaderSize = 10;
    if (flags == 0 || bytes.size() < kFrameHeaderSize)
        return true;
    // Eight flag bytes at a time: most tags have few bytes with a flag's
    // bit set, and none in their padding.
    const uint64_t anyFlag = 0x0101010101010101ULL * flags;
    size_t position = 0;
    const size_t last = bytes.size() - kFrameHeaderSize;
    while (position <= last) {
        uint64_t flagBytes = 0;
        if (position + 8 <= last + 1) {
            memcpy(&flagBytes, bytes.data() + position + 9, sizeof(flagBytes));
            if ((flagBytes & anyFlag) == 0) {
                position += 8;
                continue;
            }
        }
        if (mayBeFlaggedFrame(bytes.data() + position, version, flags))
            return false;
        position++;
    }
    return true;
}

bool exceedsFrameLimits(const TagLib::ID3v2::Header& header, const ByteVector& data)
{
    if (plainlyWithinFrameLimits(header, data))
        return false;
    return !isWithinLimits(countFrames(header, data));
}

size_t countAPEParts(const TagLib::APE::Footer& footer, const ByteVector& data)
{
    constexpr unsigned int kMinItemSize = 11;
    constexpr unsigned int kTextType = 0;
    size_t parts = 0;
    if (data.size() < kMinItemSize)
        return parts;
    unsigned int position = 0;
    for (unsigned int i = 0; i < footer.itemCount() && position <= data.size() - kMinItemSize
         && parts <= kMaxTagParts;
         i++) {
        int zero = data.find('\0', position + 8);
        if (zero < 0)
            break;
        unsigned int keyLength = static_cast<unsigned int>(zero) - position - 8;
        unsigned int valueLength = data.toUInt(position, false);
        if (valueLength >= data.size() || position > data.size() - valueLength)
            break;
        parts++;
        unsigned int flags = data.toUInt(position + 4, false);
        if (((flags >> 1) & 3) == kTextType) {
            ByteVector value = data.mid(position + 8 + keyLength + 1, valueLength);
            for (int offset = value.find('\0'); offset != -1;
                 offset = value.find('\0', static_cast<unsigned int>(offset) + 1))
                parts++;
            parts++;
        }
        position += keyLength + valueLength + 9;
    }
    return parts;
}
