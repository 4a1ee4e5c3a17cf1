// The ID3v2 reader. The whole tag comes from one read of 8192 bytes at the
// start of the file; tags that do not fit are refused, so that the ID3v1
// trailer can stand in for them.
//
// Files are hostile input, and the bytes are read as follows:
// - Only the bytes that the read delivered are tag data. A file shorter
//   than its tag has been cut: the frames wholly inside what was read are
//   taken, a frame whose body reaches past it is cut at the end of what
//   was read, and a frame header that does not lie wholly inside it ends
//   the walk, since its size cannot be known.
// - A frame header or body that crosses the end of the tag, as its header
//   gives the size, belongs to no well-formed tag: the walk ends there and
//   what earlier frames stored stays.
#include "tags/id3v2.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <span>
#include <string>

#include "tags/text.h"
#include "tool/tool_output.h"

static_assert(sizeof(id3v2_header) == kID3v2HeaderSize);

namespace {

// Where a frame layout keeps its id and its body size.
struct frame_layout {
    size_t idLength;
    size_t headerLength;
    size_t sizeOffset;
    size_t sizeLength;  // big-endian bytes, all 8 bits of each counting
};

constexpr frame_layout kID3v2_2Layout = {3, 6, 3, 3};
constexpr frame_layout kID3v2_3Layout = {4, 10, 4, 4};

// One frame as the handlers see it: its id and the text behind the
// encoding byte, terminated, and whether the trace of -v is asked for.
struct id3v2_frame {
    const uint8_t* id;
    size_t idLength;
    const char* text;
    bool isUnicode;
    bool verbose;
};

// Where the frame at a position of the walk lies.
struct frame_span {
    const uint8_t* header;
    uint32_t bodySize;     // as its header gives it
    size_t readableSize;   // the part of the body that was read
};

enum class frame_found { frame, end, tooLarge };

// The count is a layout's constant, so that the loop unrolls: the walk
// reads a size and an id this way for every frame of every file.
template <size_t count>
uint32_t readBigEndian(const uint8_t* bytes)
{
    uint32_t value = 0;
    for (size_t i = 0; i < count; i++)
        value = (value << 8) | bytes[i];
    return value;
}

// Locates the frame at `position` of a tag of `tagSize` bytes at `tag`, of
// which `readSize` bytes were read.
template <frame_layout layout>
frame_found locateFrame(const uint8_t* tag, size_t tagSize, size_t readSize, size_t position,
                        frame_span& span)
{
    size_t bodyStart = position + layout.headerLength;
    if (bodyStart > tagSize || bodyStart > readSize)
        return frame_found::end;
    span.header = tag + position;
    span.bodySize = readBigEndian<layout.sizeLength>(span.header + layout.sizeOffset);
    // Zero bytes where a frame would be are the padding behind the frames.
    if (span.bodySize == 0)
        return frame_found::end;
    if (span.bodySize > kID3v2MaxFrameSize)
        return frame_found::tooLarge;
    if (bodyStart + span.bodySize > tagSize)
        return frame_found::end;
    span.readableSize = std::min<size_t>(span.bodySize, readSize - bodyStart);
    // A body of which not even the encoding byte was read holds nothing.
    return span.readableSize == 0 ? frame_found::end : frame_found::frame;
}

void storeText(std::optional<std::string>* field, const id3v2_frame& frame)
{
    *field = convertToUTF8(frame.text, frame.isUnicode);
}

// A number as strtol reads it; one beyond the 32-bit range gives the
// nearer end of it. Nearly every year and track starts with a digit: those
// digits are read here, strtol costing more than the rest of the frame;
// white space and signs are left to strtol.
int32_t parseNumber(const char* text)
{
    if (*text < '0' || *text > '9') {
        long value = strtol(text, nullptr, 10);
        return static_cast<int32_t>(std::clamp<long>(value, INT32_MIN, INT32_MAX));
    }
    int64_t value = 0;
    for (; *text >= '0' && *text <= '9'; text++) {
        value = value * 10 + (*text - '0');
        if (value > INT32_MAX)
            return INT32_MAX;
    }
    return static_cast<int32_t>(value);
}

void storeTitle(const id3v2_frame& frame, audio_attrs& attrs)
{
    storeText(&attrs.title, frame);
}

void storeArtist(const id3v2_frame& frame, audio_attrs& attrs)
{
    storeText(&attrs.artist, frame);
}

void storeAlbum(const id3v2_frame& frame, audio_attrs& attrs)
{
    storeText(&attrs.album, frame);
}

void storeGenre(const id3v2_frame& frame, audio_attrs& attrs)
{
    attrs.genre = convertToUTF8(convertIDv3Genre(frame.text), frame.isUnicode);
}

// Numbers are read whatever the encoding: a Unicode text gives 0.
void storeTrack(const id3v2_frame& frame, audio_attrs& attrs)
{
    attrs.track = parseNumber(frame.text);
}

void storeYear(const id3v2_frame& frame, audio_attrs& attrs)
{
    attrs.year = parseNumber(frame.text);
}

// Comments are never taken from an ID3v2 tag, and not traced either.
void ignoreFrame(const id3v2_frame&, audio_attrs&)
{
}

void traceEncoder(const id3v2_frame& frame, audio_attrs&)
{
    if (frame.verbose)
        toolOut("\tEncoded by: %s\n", frame.text);
}

// An id's bytes as one big-endian number, so that a frame finds its
// handler by comparing numbers rather than strings. Ids of one length give
// equal numbers exactly when their bytes are equal.
constexpr uint32_t idKey(const char* id, size_t length)
{
    uint32_t key = 0;
    for (size_t i = 0; i < length; i++)
        key = (key << 8) | static_cast<uint8_t>(id[i]);
    return key;
}

// `source` is the field whose source a stored frame is; null for the
// frames that store nothing.
struct frame_handler {
    const char* id2_2;
    const char* id2_3;
    void (*handle)(const id3v2_frame& frame, audio_attrs& attrs);
    std::string value_sources::*source;
    uint32_t key2_2 = idKey(id2_2, 3);
    uint32_t key2_3 = idKey(id2_3, 4);
};

constexpr frame_handler kFrameHandlers[] = {
    {"TT2", "TIT2", storeTitle, &value_sources::title},
    {"TP1", "TPE1", storeArtist, &value_sources::artist},
    {"TAL", "TALB", storeAlbum, &value_sources::album},
    {"TCO", "TCON", storeGenre, &value_sources::genre},
    {"TRK", "TRCK", storeTrack, &value_sources::track},
    {"TYE", "TYER", storeYear, &value_sources::year},
    {"COM", "COMM", ignoreFrame, nullptr},
    {"TEN", "TENC", traceEncoder, nullptr},
};

// The source of a frame stored by `handler`: the frame layout's version,
// which tags of major versions 0 to 2 share, and the frame's id.
void noteSource(const frame_handler& handler, const id3v2_frame& frame, value_sources* sources)
{
    if (sources == nullptr || handler.source == nullptr)
        return;
    bool is2_2 = frame.idLength == 3;
    sources->*handler.source = std::string(is2_2 ? "ID3v2.2 " : "ID3v2.3 ")
        + (is2_2 ? handler.id2_2 : handler.id2_3);
}

// URL frames show the three characters behind their 'W' (all three of an
// ID3v2.2 id); other frames show their whole id.
void traceOtherFrame(const id3v2_frame& frame)
{
    if (!frame.verbose)
        return;
    const uint8_t* id = frame.id;
    if (id[0] == 'W') {
        const uint8_t* last = id + frame.idLength - 3;
        toolOut("\tid3v2: URL(%c%c%c) = %s\n", last[0], last[1], last[2], frame.text);
    } else if (frame.idLength == 4) {
        toolOut("\tid3v2: unknown tag (%c%c%c%c): %s\n", id[0], id[1], id[2], id[3], frame.text);
    } else {
        toolOut("\tid3v2: unknown tag (%c%c%c): %s\n", id[0], id[1], id[2], frame.text);
    }
}

// `key` is the frame's id as idKey gives it.
void handleFrame(const id3v2_frame& frame, uint32_t key, audio_attrs& attrs,
                 value_sources* sources)
{
    bool is2_2 = frame.idLength == 3;
    for (const frame_handler& handler : kFrameHandlers) {
        if (key == (is2_2 ? handler.key2_2 : handler.key2_3)) {
            handler.handle(frame, attrs);
            noteSource(handler, frame, sources);
            return;
        }
    }
    traceOtherFrame(frame);
}

// Every body is read as a text frame's: an encoding byte (1 for Unicode),
// then the text, which ends at its first zero byte or at the body's end.
template <frame_layout layout>
void handleFrameSpan(const frame_span& span, bool verbose, audio_attrs& attrs,
                     value_sources* sources)
{
    const uint8_t* body = span.header + layout.headerLength;
    // Terminated, not cleared: every handler reads the text up to its
    // first zero byte, and clearing the whole buffer for each frame cost
    // more than the rest of the tag's reading.
    char text[kID3v2MaxFrameSize + 1];
    memcpy(text, body + 1, span.readableSize - 1);
    text[span.readableSize - 1] = '\0';
    id3v2_frame frame = {span.header, layout.idLength, text, body[0] == 1, verbose};
    handleFrame(frame, readBigEndian<layout.idLength>(span.header), attrs, sources);
}

// The layout is a constant of each walk, so that its sizes and offsets
// are the compiler's to fold.
template <frame_layout layout>
void walkFrames(const id3v2_header& header, const uint8_t* buffer, size_t length,
                audio_attrs& attrs, bool verbose, value_sources* sources)
{
    const uint8_t* tag = buffer + kID3v2HeaderSize;
    size_t tagSize = decodeTagSize(header);
    size_t readSize = length > kID3v2HeaderSize ? length - kID3v2HeaderSize : 0;
    frame_span span{};
    for (size_t position = 0; position < tagSize;
         position += layout.headerLength + span.bodySize) {
        frame_found found = locateFrame<layout>(tag, tagSize, readSize, position, span);
        if (found == frame_found::tooLarge)
            toolErr("id3v2: very high buffer size, aborting\n");
        if (found != frame_found::frame)
            return;
        handleFrameSpan<layout>(span, verbose, attrs, sources);
    }
}

}  // namespace

// A header cut short by the end of the file is not one.
bool parseID3v2Header(const uint8_t* bytes, size_t length, id3v2_header& header)
{
    if (length < kID3v2HeaderSize || memcmp(bytes, "ID3", 3) != 0)
        return false;
    memcpy(&header, bytes, kID3v2HeaderSize);
    return true;
}

// The top bits are not cleared: a header whose size bytes break the 7-bit
// rule gives the OR of the overlapping bits, not a sum.
uint32_t decodeTagSize(const id3v2_header& header)
{
    const uint8_t* size = header.size;
    return (uint32_t{size[0]} << 21) | (uint32_t{size[1]} << 14) | (uint32_t{size[2]} << 7)
        | uint32_t{size[3]};
}

void retrieveID3v2_2_tags(const id3v2_header& header, const uint8_t* buffer, size_t length,
                          audio_attrs& attrs, const retrieval_options& options,
                          value_sources* sources)
{
    walkFrames<kID3v2_2Layout>(header, buffer, length, attrs, options.verbose, sources);
}

void retrieveID3v2_3_tags(const id3v2_header& header, const uint8_t* buffer, size_t length,
                          audio_attrs& attrs, const retrieval_options& options,
                          value_sources* sources)
{
    walkFrames<kID3v2_3Layout>(header, buffer, length, attrs, options.verbose, sources);
}

// The numbers inside the references are not looked up: a text of
// references only leaves nothing, and so no genre.
const char* convertIDv3Genre(const char* text)
{
    const char* p = text;
    while (p[0] == '(' && p[1] != '(') {
        p++;
        while (*p != '\0' && *p != ')')
            p++;
        if (*p == ')')
            p++;
    }
    if (*p == '(')
        p++;
    return p;
}

bool retrieveID3v2FromBuffer(const uint8_t* bytes, size_t length, audio_attrs& attrs,
                             const retrieval_options& options, value_sources* sources)
{
    id3v2_header header;
    if (!parseID3v2Header(bytes, length, header))
        return false;
    if (options.verbose)
        toolOut("\tis ID3v2, version %d.%d\n", header.majorVersion, header.revision);
    if (header.majorVersion > 3) {
        toolErr("Unknown ID3v2 version %d\n", header.majorVersion);
        return false;
    }
    uint32_t tagSize = decodeTagSize(header);
    if (tagSize > kID3v2MaxTagSize) {
        toolErr("ID3 buffer too small (size = %ld)... (lazy programmer)\n",
                static_cast<long>(tagSize));
        return false;
    }
    if (header.majorVersion == 3)
        retrieveID3v2_3_tags(header, bytes, length, attrs, options, sources);
    else
        retrieveID3v2_2_tags(header, bytes, length, attrs, options, sources);
    return true;
}

// The file keeps its first bytes, so the tag is read where they lie, with
// the reads of the file that a copy would make; the position moves on as
// the read would move it. Only when the kept bytes do not hold the range
// (a read failed, or the file's kept end overlaps it) is it copied.
bool retrieveID3v2(BFile& file, audio_attrs& attrs, const retrieval_options& options,
                   value_sources* sources)
{
    file.Seek(0, SEEK_SET);
    std::span<const uint8_t> kept = file.KeptAt(0, kID3v2BufferSize);
    if (!kept.empty()) {
        file.Seek(static_cast<off_t>(kept.size()), SEEK_SET);
        return retrieveID3v2FromBuffer(kept.data(), kept.size(), attrs, options, sources);
    }
    uint8_t buffer[kID3v2BufferSize];
    ssize_t count = file.Read(buffer, sizeof(buffer));
    // A failed read delivered nothing, and nothing is a tag.
    return count > 0
        && retrieveID3v2FromBuffer(buffer, static_cast<size_t>(count), attrs, options, sources);
}
