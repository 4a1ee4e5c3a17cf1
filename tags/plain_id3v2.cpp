// The plain ID3v2 reader of --all-tags. Each step follows what TagLib
// 1.13 does with the same bytes (its frame factory, text and comment
// frames and String), so that the values come out as id3v2Values gives
// them; where TagLib's answer would depend on more than the bytes (the C
// library's locale) or on a case this reader does not take, the tag goes
// to TagLib instead. The differential fuzz target holds the two equal.
#include "tags/plain_id3v2.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include <taglib/id3v1genres.h>
#include <taglib/tstring.h>

#include "platform/support/utf8.h"

namespace {

constexpr size_t kHeaderSize = 10;
constexpr size_t kFrameHeaderSize = 10;

// The tag flags of unsynchronisation, of an extended header and of a
// footer (TagLib takes the footer's flag in ID3v2.3 too).
constexpr uint8_t kTagFlagsLeftToTagLib = 0x80 | 0x40 | 0x10;
// The format flags of a frame that change how its body is read:
// compression, encryption and grouping in ID3v2.3; grouping, compression,
// encryption, unsynchronisation and a data length in ID3v2.4.
constexpr uint8_t kFrameFlagsLeftToTagLib2_3 = 0xE0;
constexpr uint8_t kFrameFlagsLeftToTagLib2_4 = 0x4F;

constexpr uint16_t kByteOrderMark = 0xFEFF;
constexpr uint16_t kSwappedByteOrderMark = 0xFFFE;

// A text as TagLib::String holds it: UTF-16 code units, one a wchar_t.
using utf16_text = std::wstring;

struct byte_view {
    const uint8_t* data;
    size_t size;
};

uint32_t bigEndian32(const uint8_t* bytes)
{
    return (uint32_t{bytes[0]} << 24) | (uint32_t{bytes[1]} << 16) | (uint32_t{bytes[2]} << 8)
        | uint32_t{bytes[3]};
}

bool isSynchsafe(const uint8_t* bytes)
{
    return ((bytes[0] | bytes[1] | bytes[2] | bytes[3]) & 0x80) == 0;
}

uint32_t synchsafe32(const uint8_t* bytes)
{
    return (uint32_t{bytes[0]} << 21) | (uint32_t{bytes[1]} << 14) | (uint32_t{bytes[2]} << 7)
        | uint32_t{bytes[3]};
}

bool isFrameIdByte(uint8_t c)
{
    return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

bool isFrameId(const uint8_t* id)
{
    return isFrameIdByte(id[0]) && isFrameIdByte(id[1]) && isFrameIdByte(id[2])
        && isFrameIdByte(id[3]);
}

// True when a frame id lies at `offset` of the `size` bytes at `frames`.
bool isFrameIdAt(const uint8_t* frames, size_t size, size_t offset)
{
    return offset <= size && size - offset >= 4 && isFrameId(frames + offset);
}

// The units of `count` UTF-16 code units at `bytes`.
utf16_text utf16Units(const uint8_t* bytes, size_t count, bool bigEndian)
{
    utf16_text text(count, L'\0');
    for (size_t i = 0; i < count; i++) {
        uint8_t first = bytes[2 * i];
        uint8_t second = bytes[2 * i + 1];
        text[i] = static_cast<wchar_t>(bigEndian ? (first << 8) | second : (second << 8) | first);
    }
    return text;
}

// UTF-16 behind a byte order mark; nothing without one.
utf16_text markedUtf16Units(byte_view bytes)
{
    size_t count = bytes.size / 2;
    if (count == 0)
        return {};
    uint16_t mark = static_cast<uint16_t>(bytes.data[0] | (bytes.data[1] << 8));
    if (mark != kByteOrderMark && mark != kSwappedByteOrderMark)
        return {};
    return utf16Units(bytes.data + 2, count - 1, mark == kSwappedByteOrderMark);
}

// Strict UTF-8 (no overlong form, no surrogate, nothing above U+10FFFF,
// no sequence cut short) as UTF-16; any fault anywhere makes the whole
// text empty, as TagLib's decoder throws and TagLib keeps nothing.
utf16_text utf8Units(byte_view bytes)
{
    utf16_text text;
    size_t i = 0;
    while (i < bytes.size) {
        uint8_t lead = bytes.data[i];
        size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3
                                                                : (lead >> 3) == 0x1E ? 4 : 0;
        if (length == 0 || bytes.size - i < length)
            return {};
        static constexpr uint8_t kLeadBits[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
        static constexpr uint32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
        uint32_t code = lead & kLeadBits[length];
        for (size_t k = 1; k < length; k++) {
            uint8_t next = bytes.data[i + k];
            if ((next >> 6) != 0x2)
                return {};
            code = (code << 6) | (next & 0x3F);
        }
        if (code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF) || code < kLeast[length])
            return {};
        if (code > 0xFFFF) {
            text.push_back(static_cast<wchar_t>(0xD800 + ((code - 0x10000) >> 10)));
            text.push_back(static_cast<wchar_t>(0xDC00 + ((code - 0x10000) & 0x3FF)));
        } else {
            text.push_back(static_cast<wchar_t>(code));
        }
        i += length;
    }
    return text;
}

// The text that TagLib::String(bytes, encoding) makes: cut at its first
// zero unit.
utf16_text textOf(byte_view bytes, TagLib::String::Type encoding)
{
    utf16_text text;
    switch (encoding) {
    case TagLib::String::Latin1:
        text.assign(bytes.data, bytes.data + bytes.size);
        break;
    case TagLib::String::UTF8:
        text = utf8Units(bytes);
        break;
    case TagLib::String::UTF16:
        text = markedUtf16Units(bytes);
        break;
    default:
        text = utf16Units(bytes.data, bytes.size / 2, encoding == TagLib::String::UTF16BE);
        break;
    }
    text.resize(std::min(text.size(), text.find(L'\0')));
    return text;
}

// The offset of the first delimiter, `width` zero bytes, at or behind
// `from` in steps of `width`, or npos: ByteVector::find with that
// alignment.
size_t findDelimiter(byte_view bytes, size_t from, size_t width)
{
    for (size_t i = from; i + width <= bytes.size; i += width) {
        if (bytes.data[i] == 0 && (width == 1 || bytes.data[i + 1] == 0))
            return i;
    }
    return std::string::npos;
}

// The pieces of `bytes` between delimiters, as ByteVectorList::split
// makes them: with a `max` above 0, no more than that, the last the rest;
// an empty rest is no piece.
std::vector<byte_view> splitAtDelimiters(byte_view bytes, size_t width, size_t max)
{
    std::vector<byte_view> pieces;
    size_t previous = 0;
    for (size_t offset = findDelimiter(bytes, 0, width);
         offset != std::string::npos && (max == 0 || max > pieces.size() + 1);
         offset = findDelimiter(bytes, offset + width, width)) {
        pieces.push_back({bytes.data + previous, offset - previous});
        previous = offset + width;
    }
    if (previous < bytes.size)
        pieces.push_back({bytes.data + previous, bytes.size - previous});
    return pieces;
}

bool isKnownEncoding(uint8_t encoding)
{
    return encoding <= TagLib::String::UTF8;
}

size_t delimiterWidth(uint8_t encoding)
{
    return encoding == TagLib::String::Latin1 || encoding == TagLib::String::UTF8 ? 1 : 2;
}

// TagLib reads a value's byte order mark big-endian, and a one-byte value
// as its byte.
uint16_t leadingUnit(byte_view bytes)
{
    return bytes.size >= 2 ? static_cast<uint16_t>((bytes.data[0] << 8) | bytes.data[1])
                           : bytes.data[0];
}

// The values of a text frame's body, as TagLib's text frame parses them:
// trailing zeros dropped, split at the encoding's zero, empty values
// dropped; a UTF-16 value without a byte order mark of its own behind the
// first takes the first one's byte order. False for an encoding beyond
// the four.
bool readTextValues(byte_view body, std::vector<utf16_text>& values)
{
    if (body.size < 2)
        return true;
    uint8_t encoding = body.data[0];
    if (!isKnownEncoding(encoding))
        return false;
    size_t width = delimiterWidth(encoding);
    size_t length = body.size - 1;
    while (length > 0 && body.data[length] == 0)
        length--;
    while (length % width != 0)
        length++;
    std::vector<byte_view> pieces =
        splitAtDelimiters({body.data + 1, std::min(length, body.size - 1)}, width, 0);
    uint16_t firstMark = 0;
    for (size_t i = 0; i < pieces.size(); i++) {
        if (pieces[i].size == 0)
            continue;
        auto type = static_cast<TagLib::String::Type>(encoding);
        if (encoding == TagLib::String::UTF16 && i == 0) {
            firstMark = leadingUnit(pieces[i]);
        } else if (encoding == TagLib::String::UTF16) {
            uint16_t mark = leadingUnit(pieces[i]);
            bool marked = mark == kByteOrderMark || mark == kSwappedByteOrderMark;
            if (!marked && firstMark == kByteOrderMark)
                type = TagLib::String::UTF16BE;
            else if (!marked && firstMark == kSwappedByteOrderMark)
                type = TagLib::String::UTF16LE;
        }
        values.push_back(textOf(pieces[i], type));
    }
    return true;
}

enum class code_reading { number, notNumber, unknown };

// Whether TagLib's String::toInt reads the whole of `code` as a number
// from 0 up, and which. wcstol skips what the C library's locale calls
// white space and takes a sign: a code that begins with either is
// unknown here.
code_reading readGenreCode(const utf16_text& code, int& number)
{
    if (code.empty())
        return code_reading::notNumber;
    wchar_t first = code[0];
    if (first >= L'0' && first <= L'9') {
        long long value = 0;
        for (wchar_t c : code) {
            if (c < L'0' || c > L'9')
                return code_reading::notNumber;
            value = value * 10 + (c - L'0');
            if (value >= INT_MAX)
                return code_reading::notNumber;
        }
        number = static_cast<int>(value);
        return code_reading::number;
    }
    bool plain = first > L' ' && first < 0x7F && first != L'+' && first != L'-';
    return plain ? code_reading::notNumber : code_reading::unknown;
}

bool isGenreName(int number, const utf16_text& text)
{
    return TagLib::ID3v1::genre(number).toWString() == text;
}

// TCON's values as TagLib's frame factory rewrites them: each leading
// "(17)" reference gives its number unless the text behind it is that
// genre's name, "(RX)" and "(CR)" give RX and CR, and the text behind the
// references is a value of its own. False for a reference that cannot be
// told without TagLib.
bool resolveGenreReferences(std::vector<utf16_text>& values)
{
    std::vector<utf16_text> resolved;
    for (utf16_text text : values) {
        size_t end = 0;
        while (!text.empty() && text[0] == L'(' && (end = text.find(L')', 1)) != utf16_text::npos) {
            utf16_text code = text.substr(1, end - 1);
            text = text.substr(end + 1);
            int number = 0;
            code_reading reading = readGenreCode(code, number);
            if (reading == code_reading::unknown)
                return false;
            if ((reading == code_reading::number && number <= 255 && !isGenreName(number, text))
                || code == L"RX" || code == L"CR")
                resolved.push_back(code);
        }
        if (!text.empty())
            resolved.push_back(text);
    }
    values = std::move(resolved);
    return true;
}

// A comment frame's description and text, as TagLib's comment frame
// parses its body: both empty in a body of fewer than 5 bytes or without
// a text behind the description's zero.
struct comment_texts {
    utf16_text description;
    utf16_text text;
};

bool readComment(byte_view body, comment_texts& comment)
{
    if (body.size < 5)
        return true;
    uint8_t encoding = body.data[0];
    if (!isKnownEncoding(encoding))
        return false;
    std::vector<byte_view> pieces =
        splitAtDelimiters({body.data + 4, body.size - 4}, delimiterWidth(encoding), 2);
    if (pieces.size() == 2) {
        auto type = static_cast<TagLib::String::Type>(encoding);
        comment.description = textOf(pieces[0], type);
        comment.text = textOf(pieces[1], type);
    }
    return true;
}

// The text frames that id3v2Values reads, in the order of their ids.
enum text_slot { kTitle, kArtist, kAlbum, kGenre, kDate, kTrack, kTextSlots };

// The slot of frame `id` in a tag of major version `version`, by TagLib's
// names: ID3v2.3's TYER and ID3v2.4's TRDC are TDRC; kTextSlots for none.
size_t textSlotOf(uint8_t version, const uint8_t* id)
{
    static constexpr const char* kIds[kTextSlots] = {"TIT2", "TPE1", "TALB", "TCON", "TDRC", "TRCK"};
    for (size_t slot = 0; slot < kTextSlots; slot++) {
        if (memcmp(id, kIds[slot], 4) == 0)
            return slot;
    }
    const char* renamedDate = version == 3 ? "TYER" : "TRDC";
    return memcmp(id, renamedDate, 4) == 0 ? kDate : kTextSlots;
}

// What the walk has taken from the frames so far.
class frame_texts {
public:
    explicit frame_texts(uint8_t version) : fVersion(version) {}

    // Takes the frame with id `id` and `body`; false when its body is one
    // to leave to TagLib.
    bool take(const uint8_t* id, byte_view body)
    {
        if (memcmp(id, "COMM", 4) == 0)
            return takeComment(body);
        size_t slot = textSlotOf(fVersion, id);
        if (slot == kTextSlots || fSeen[slot])
            return true;
        fSeen[slot] = true;
        if (!readTextValues(body, fValues[slot]))
            return false;
        return slot != kGenre || resolveGenreReferences(fValues[slot]);
    }

    tag_values values() const
    {
        id3v2_texts texts;
        texts.title = utf8Of(fValues[kTitle]);
        texts.artist = utf8Of(fValues[kArtist]);
        texts.album = utf8Of(fValues[kAlbum]);
        texts.genre = utf8Of(fValues[kGenre]);
        texts.date = utf8Of(fValues[kDate]);
        texts.track = utf8Of(fValues[kTrack]);
        const utf16_text* comment = fUndescribedComment ? &*fUndescribedComment
                                  : fFirstComment       ? &*fFirstComment
                                                        : nullptr;
        if (comment != nullptr)
            texts.comment = utf8FromUtf16(*comment);
        return id3v2ValuesOf(texts, fVersion);
    }

private:
    // Comments count up to the first without a description.
    bool takeComment(byte_view body)
    {
        if (fUndescribedComment)
            return true;
        comment_texts comment;
        if (!readComment(body, comment))
            return false;
        if (!fFirstComment)
            fFirstComment = comment.text;
        if (comment.description.empty())
            fUndescribedComment = comment.text;
        return true;
    }

    static std::vector<std::string> utf8Of(const std::vector<utf16_text>& values)
    {
        std::vector<std::string> texts;
        texts.reserve(values.size());
        for (const utf16_text& value : values)
            texts.push_back(utf8FromUtf16(value));
        return texts;
    }

    uint8_t fVersion;
    bool fSeen[kTextSlots] = {};
    std::vector<utf16_text> fValues[kTextSlots];
    std::optional<utf16_text> fFirstComment;
    std::optional<utf16_text> fUndescribedComment;
};

// The body size of the frame at `position` of the `size` frame bytes at
// `frames`, when its header is one this reader takes: a valid id, no flag
// that changes the body, a size that is not zero and keeps the body
// inside the tag. An ID3v2.4 size above 127 that TagLib would read as a
// plain number (iTunes writes them so; TagLib does when that number, not
// the synchsafe one, leads to a frame id) is left to TagLib.
std::optional<size_t> plainFrameSize(uint8_t version, const uint8_t* frames, size_t size,
                                     size_t position)
{
    const uint8_t* header = frames + position;
    if (!isFrameId(header))
        return std::nullopt;
    uint32_t bodySize = 0;
    if (version == 3) {
        if ((header[9] & kFrameFlagsLeftToTagLib2_3) != 0)
            return std::nullopt;
        bodySize = bigEndian32(header + 4);
    } else {
        if ((header[9] & kFrameFlagsLeftToTagLib2_4) != 0 || !isSynchsafe(header + 4))
            return std::nullopt;
        bodySize = synchsafe32(header + 4);
        // TagLib looks for the next id relative to the frame, its offset an
        // unsigned 32-bit sum.
        if (bodySize > 127 && !isFrameIdAt(frames, size, position + bodySize + kFrameHeaderSize)) {
            uint32_t plainOffset = bigEndian32(header + 4) + static_cast<uint32_t>(kFrameHeaderSize);
            if (isFrameIdAt(frames, size, position + plainOffset))
                return std::nullopt;
        }
    }
    if (bodySize == 0 || bodySize > size - position - kFrameHeaderSize)
        return std::nullopt;
    return bodySize;
}

}  // namespace

// TagLib's walk: frames while a frame header and a byte fit, up to the
// first zero byte where a frame would begin (the padding).
std::optional<tag_values> plainID3v2Values(const uint8_t* tag, size_t size)
{
    if (size < kHeaderSize || memcmp(tag, "ID3", 3) != 0)
        return std::nullopt;
    uint8_t version = tag[3];
    if ((version != 3 && version != 4) || (tag[5] & kTagFlagsLeftToTagLib) != 0
        || !isSynchsafe(tag + 6))
        return std::nullopt;
    size_t frameBytes = synchsafe32(tag + 6);
    if (size - kHeaderSize != frameBytes || frameBytes <= kFrameHeaderSize)
        return std::nullopt;
    const uint8_t* frames = tag + kHeaderSize;
    frame_texts texts(version);
    size_t frameCount = 0;
    size_t position = 0;
    while (position < frameBytes - kFrameHeaderSize && frames[position] != 0) {
        std::optional<size_t> bodySize = plainFrameSize(version, frames, frameBytes, position);
        if (!bodySize
            || !texts.take(frames + position, {frames + position + kFrameHeaderSize, *bodySize}))
            return std::nullopt;
        position += kFrameHeaderSize + *bodySize;
        frameCount++;
    }
    if (frameCount == 0)
        return std::nullopt;
    return texts.values();
}
