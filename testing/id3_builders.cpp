// ID3 tags built byte by byte, so that every fixture says in code what it
// holds.
#include "testing/id3_builders.h"

#include <initializer_list>

namespace {

// Writes the lowest `count` bytes of the value and drops the rest: 500 in 3 bytes is 00 01 F4.
// `count` must not exceed 4, or the shift would be wider than the value.
std::string bigEndian(uint32_t value, size_t count)
{
    std::string bytes(count, '\0');
    for (size_t i = 0; i < count; i++)
        bytes[count - 1 - i] = static_cast<char>((value >> (8 * i)) & 0xFF);
    return bytes;
}

// Cuts a long text and pads a short one, so the field always has exactly `width` bytes. A text
// that fills it has no terminator.
std::string fixedWidth(const std::string& text, size_t width, char fill)
{
    std::string field = text.substr(0, width);
    field.resize(width, fill);
    return field;
}

// Seven bits go in each byte, so 300 becomes 00 00 02 2C. Bits from 2^28 up are lost, so sizes
// must stay below that.
std::string synchsafe(uint32_t value)
{
    std::string bytes;
    for (int shift : {21, 14, 7, 0})
        bytes += static_cast<char>((value >> shift) & 0x7F);
    return bytes;
}

// The code points of well-formed UTF-8 `text`.
std::vector<uint32_t> codePoints(const std::string& text)
{
    std::vector<uint32_t> points;
    for (size_t i = 0; i < text.size();) {
        uint8_t lead = static_cast<uint8_t>(text[i]);
        // The lead byte gives the length, and 0x7F >> length masks off its marker bits: E6 9D B1
        // has length 3 and mask 0x0F, and yields 6, then 0x1D and 0x31, which make U+6771. A
        // sequence cut off at the end is not read past it.
        size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        uint32_t point = length == 1 ? lead : lead & (0x7F >> length);
        for (size_t k = 1; k < length && i + k < text.size(); k++)
            point = (point << 6) | (static_cast<uint8_t>(text[i + k]) & 0x3F);
        points.push_back(point);
        i += length;
    }
    return points;
}

// Writes no byte order mark; callers add one through byteOrderMark. The parameter hides the
// function bigEndian in here.
std::string utf16(const std::string& utf8, bool bigEndian)
{
    std::string bytes;
    auto unit = [&](uint32_t value) {
        char high = static_cast<char>(value >> 8);
        char low = static_cast<char>(value & 0xFF);
        bytes += bigEndian ? std::string{high, low} : std::string{low, high};
    };
    for (uint32_t point : codePoints(utf8)) {
        if (point < 0x10000) {
            unit(point);
        } else {
            // U+1F3B5 less 0x10000 is 0xF3B5: its top ten bits 0x3C give D83C and its low ten bits
            // 0x3B5 give DFB5.
            unit(0xD800 + ((point - 0x10000) >> 10));
            unit(0xDC00 + ((point - 0x10000) & 0x3FF));
        }
    }
    return bytes;
}

uint8_t encodingByte(TextEncoding encoding)
{
    // Three variants share the byte 1, since they differ only in the mark and the byte order and
    // not in what the tag declares.
    switch (encoding) {
        case TextEncoding::Latin1: return 0;
        case TextEncoding::Utf16:
        case TextEncoding::Utf16BigBom:
        case TextEncoding::Utf16NoBom: return 1;
        case TextEncoding::Utf16BE: return 2;
        case TextEncoding::Utf8: return 3;
    }
    return 0;
}

std::string byteOrderMark(TextEncoding encoding)
{
    // Utf16NoBom falls under the default although its encoding byte calls for a mark; that absence
    // is what sets it apart from Utf16.
    switch (encoding) {
        case TextEncoding::Utf16: return "\xFF\xFE";
        case TextEncoding::Utf16BigBom: return "\xFE\xFF";
        default: return "";
    }
}

std::string terminator(TextEncoding encoding)
{
    // The two-byte code units of UTF-16 need two zero bytes, as a single one may be half of a
    // character.
    return std::string(encodingByte(encoding) == 1 || encodingByte(encoding) == 2 ? 2 : 1, '\0');
}

// `utf8` in `encoding`, without encoding byte or terminator. Latin-1 takes
// the code points below 256 (others become '?').
std::string encodeText(const std::string& utf8, TextEncoding encoding)
{
    switch (encoding) {
        case TextEncoding::Latin1: {
            std::string bytes;
            for (uint32_t point : codePoints(utf8))
                bytes += point < 256 ? static_cast<char>(point) : '?';
            return bytes;
        }
        // Text without a mark is written little-endian, with the same code units as Utf16.
        case TextEncoding::Utf16:
        case TextEncoding::Utf16NoBom: return utf16(utf8, false);
        case TextEncoding::Utf16BigBom:
        case TextEncoding::Utf16BE: return utf16(utf8, true);
        case TextEncoding::Utf8: return utf8;
    }
    return utf8;
}

// A picture's `imageBytes` bytes: a JPEG start, then filler.
std::string pictureImage(size_t imageBytes)
{
    std::string image = "\xFF\xD8\xFF\xE0";
    while (image.size() < imageBytes)
        image += "cover art ";
    // The filler is added ten bytes at a time and overshoots, so the cut gives the exact size: for
    // 100 the image grows to 104 first. Below 4 even the JPEG start is cut.
    return image.substr(0, imageBytes);
}

}  // namespace

// The mark stands once before the first value, and terminators stand between values but not behind
// the last. {"A", "B"} in Utf16 is 01 FF FE 41 00 00 00 42 00. An empty list leaves just the
// encoding byte.
std::string textBody(const std::vector<std::string>& values, TextEncoding encoding)
{
    std::string body(1, static_cast<char>(encodingByte(encoding)));
    for (size_t i = 0; i < values.size(); i++) {
        if (i > 0)
            body += terminator(encoding);
        else
            body += byteOrderMark(encoding);
        body += encodeText(values[i], encoding);
    }
    return body;
}

std::string commentBody(const std::string& description, const std::string& text,
                        TextEncoding encoding)
{
    // The description and the text each carry a mark of their own, even when the description is
    // empty.
    return std::string(1, static_cast<char>(encodingByte(encoding))) + "eng"
        + byteOrderMark(encoding) + encodeText(description, encoding) + terminator(encoding)
        + byteOrderMark(encoding) + encodeText(text, encoding);
}

std::string pictureBody(size_t imageBytes)
{
    // The length of 14 keeps the zeros: the Latin-1 encoding byte, the MIME type with its
    // terminator, picture type 3 and an empty description.
    return std::string("\0image/jpeg\0\x03\0", 14) + pictureImage(imageBytes);
}

std::string pictureBody2_2(size_t imageBytes)
{
    // ID3v2.2 has a three-letter image format of fixed width here, so no terminator follows it.
    return std::string("\0JPG\x03\0", 6) + pictureImage(imageBytes);
}

std::string textBody(const std::string& text, uint8_t encoding)
{
    return std::string(1, static_cast<char>(encoding)) + text;
}

std::string id3v2FrameHeader(uint8_t major, const std::string& id, uint32_t bodySize,
                             uint8_t formatFlags)
{
    // A 2.2 header has 6 bytes and no flags, so `formatFlags` is dropped.
    if (major <= 2)
        return id + bigEndian(bodySize, 3);
    // 500 is 00 00 01 F4 in 2.3 but 00 00 03 74 in 2.4; below 128 the two forms are equal.
    std::string size = major == 3 ? bigEndian(bodySize, 4) : synchsafe(bodySize);
    return id + size + '\0' + static_cast<char>(formatFlags);
}

std::string chapterBody(const std::string& elementId, const std::string& embedded)
{
    // The 16 zero bytes are the four 32-bit times and offsets of a chapter, which come before its
    // embedded frames.
    return elementId + '\0' + std::string(16, '\0') + embedded;
}

std::string tableOfContentsBody(const std::string& elementId,
                                const std::vector<std::string>& children,
                                const std::string& embedded)
{
    // The number of children takes one byte, so a list of more than 255 would be counted wrongly.
    std::string body = elementId + '\0' + '\x03' + static_cast<char>(children.size());
    for (const std::string& child : children)
        body += child + '\0';
    return body + embedded;
}

namespace {

// The bits of a deflate stream, the first in the lowest bit of each byte.
struct bit_writer {
    std::string bytes;
    uint32_t pending = 0;
    // Bits already in `pending`, 0 to 7 between calls; a full byte is moved to `bytes` at once.
    int count = 0;

    void bit(uint32_t value)
    {
        pending |= (value & 1) << count;
        if (++count == 8) {
            bytes += static_cast<char>(pending);
            pending = 0;
            count = 0;
        }
    }

    // A number, its lowest bit first (the block header).
    void number(uint32_t value, int width)
    {
        for (int i = 0; i < width; i++)
            bit(value >> i);
    }

    // A Huffman code, its highest bit first.
    void code(uint32_t value, int width)
    {
        for (int i = width - 1; i >= 0; i--)
            bit(value >> i);
    }

    // A literal byte in the fixed Huffman code.
    void literal(uint8_t value)
    {
        // Values below 144 have 8-bit codes from 0x30, the others 9-bit codes from 0x190: 'A' is
        // 0x71 and 0xFF is 0x1FF.
        if (value < 144)
            code(0x30u + value, 8);
        else
            code(0x190u + value - 144, 9);
    }

    std::string finished()
    {
        // Zero bits fill the last byte. `pending` is not cleared, so this is called once, after
        // the last code.
        if (count > 0)
            bytes += static_cast<char>(pending);
        return bytes;
    }
};

uint32_t adler32(const std::string& bytes)
{
    uint32_t a = 1;
    uint32_t b = 0;
    for (char c : bytes) {
        // Reducing both sums at each step keeps them below 65521, so they can't overflow. Empty
        // input gives 1.
        a = (a + static_cast<uint8_t>(c)) % 65521;
        b = (b + a) % 65521;
    }
    return (b << 16) | a;
}

}  // namespace

// One block in the fixed Huffman code: every byte a literal, but for a
// zero behind a zero, whose run goes out 258 bytes at a time as a copy of
// the byte before (length code 285, distance code 0).
std::string zlibStream(const std::string& bytes)
{
    const std::string longestRun(258, '\0');
    bit_writer out;
    out.number(1, 1);  // the last block
    out.number(1, 2);  // fixed Huffman codes
    for (size_t i = 0; i < bytes.size();) {
        // A copy from distance 1 needs a zero already written, and only a full run of 258 matches.
        // Of 1000 zeros the first is a literal, three copies cover 774, and the last 225 are
        // literals again.
        if (i > 0 && bytes[i - 1] == '\0' && bytes.compare(i, longestRun.size(), longestRun) == 0) {
            // Neither code takes extra bits, so 13 bits stand for 258 bytes.
            out.code(0xC5, 8);
            out.code(0, 5);
            i += longestRun.size();
        } else {
            out.literal(static_cast<uint8_t>(bytes[i++]));
        }
    }
    out.code(0, 7);  // the end of the block
    return std::string("\x78\x01", 2) + out.finished() + bigEndian(adler32(bytes), 4);
}

std::string compressedFrame4(const std::string& id, const std::string& body)
{
    std::string compressed = zlibStream(body);
    // The flags 0x09 say that the frame is compressed and has a data length indicator. The frame's
    // size counts those 4 bytes too, while the indicator holds the size after inflating.
    return id3v2FrameHeader(4, id, static_cast<uint32_t>(4 + compressed.size()), 0x09)
        + synchsafe(static_cast<uint32_t>(body.size())) + compressed;
}

std::string nestedTablesOfContents(uint8_t major, size_t depth)
{
    const std::string fields = tableOfContentsBody("t", {}, "");
    // A frame header of 10 bytes plus 4 bytes of fields, 14 in all; the 10 holds for 2.3 and 2.4
    // but not for 2.2.
    const size_t level = 10 + fields.size();
    std::string frames;
    // Writes the outermost frame first, with its size worked out from the levels below, so the
    // time is linear in the depth. For a depth of 3 the sizes are 4 + 28 = 32, then 18, then 4.
    for (size_t below = depth; below-- > 0;)
        frames += id3v2FrameHeader(major, "CTOC", static_cast<uint32_t>(fields.size() + below * level))
            + fields;
    return frames;
}

std::string id3v2Frame(uint8_t major, const std::string& id, const std::string& body)
{
    return id3v2FrameHeader(major, id, static_cast<uint32_t>(body.size())) + body;
}

// The size leaves out these 10 bytes and is not checked against any body, so a caller may claim
// what it likes.
std::string id3v2Header(uint8_t major, uint32_t size, uint8_t revision, uint8_t flags)
{
    std::string header = "ID3";
    header += static_cast<char>(major);
    header += static_cast<char>(revision);
    header += static_cast<char>(flags);
    return header + synchsafe(size);
}

std::string id3v2ExtendedHeader(uint8_t major)
{
    // The 2.3 size leaves out its own four bytes, so 6 stands for the six zeros behind it. The 2.4
    // size includes them: 4 + 2 = 6.
    if (major == 3)
        return bigEndian(6, 4) + std::string(6, '\0');
    return synchsafe(6) + std::string("\x01\x00", 2);
}

std::string unsynchronised(const std::string& bytes)
{
    std::string out;
    for (size_t i = 0; i < bytes.size(); i++) {
        out += bytes[i];
        bool isLast = i + 1 == bytes.size();
        // A zero goes behind an FF that would look like an MPEG sync, and behind one already
        // followed by a zero, which a reader would otherwise remove. An FF at the end gets one
        // too, since what follows is unknown.
        if (bytes[i] == '\xFF'
            && (isLast || static_cast<uint8_t>(bytes[i + 1]) >= 0xE0 || bytes[i + 1] == '\0'))
            out += '\0';
    }
    return out;
}

std::string id3v2HeaderWithSizeBytes(uint8_t major, const std::array<uint8_t, 4>& sizeBytes)
{
    std::string header = id3v2Header(major, 0);
    // Overwrites header bytes 6 to 9 as given, past synchsafe, so that invalid size bytes can be
    // written.
    for (size_t i = 0; i < 4; i++)
        header[6 + i] = static_cast<char>(sizeBytes[i]);
    return header;
}

std::string id3v2Tag(uint8_t major, const std::string& frames, size_t padding)
{
    // The padding is part of the body and so counts in the tag's size.
    return id3v2TagWithBody(major, 0, frames + std::string(padding, '\0'));
}

std::string id3v2TagWithBody(uint8_t major, uint8_t flags, const std::string& body)
{
    return id3v2Header(major, static_cast<uint32_t>(body.size()), 0, flags) + body;
}

std::string id3v1Trailer(const ID3v1Fields& fields)
{
    std::string trailer = "TAG";
    trailer += fixedWidth(fields.title, 30, fields.fill);
    trailer += fixedWidth(fields.artist, 30, fields.fill);
    trailer += fixedWidth(fields.album, 30, fields.fill);
    trailer += fixedWidth(fields.year, 4, fields.fill);
    // A negative track gives the older form. Otherwise a zero and the track take the comment's
    // last two bytes, so both forms come to 3 + 90 + 4 + 30 + 1 = 128 bytes.
    if (fields.track < 0) {
        trailer += fixedWidth(fields.comment, 30, fields.fill);
    } else {
        trailer += fixedWidth(fields.comment, 28, fields.fill);
        trailer += '\0';
        trailer += static_cast<char>(fields.track);
    }
    trailer += static_cast<char>(fields.genre);
    return trailer;
}
