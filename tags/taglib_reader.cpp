// The --all-tags reader. TagLib parses the tags; this file picks the
// fields, turns TagLib's texts into the record's, and says when a tag was
// there that TagLib could not read. The tag classes are used directly, not
// TagLib::MPEG::File: that one also looks for an ID3v2 tag behind leading
// junk and for the first audio frame, reading far into a file that does
// not start with one.
#include "tags/taglib_reader.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <taglib/apefooter.h>
#include <taglib/apeitem.h>
#include <taglib/apetag.h>
#include <taglib/commentsframe.h>
#include <taglib/id3v1genres.h>
#include <taglib/id3v1tag.h>
#include <taglib/id3v2header.h>
#include <taglib/id3v2synchdata.h>
#include <taglib/id3v2tag.h>
#include <taglib/textidentificationframe.h>
#include <taglib/tfile.h>

#include "platform/support/constants.h"
#include "platform/support/utf8.h"
#include "tags/id3v1.h"
#include "tags/tag_limits.h"
#include "tags/text.h"
#include "tags/unused_tag_bytes.h"

namespace {

constexpr long kTrailerSize = static_cast<long>(kID3v1Size);
constexpr long kAPEFooterSize = 32;
constexpr long kTagHeaderSize = 10;

// The TagLib file that the tag classes read from: the stream, with no tag
// or audio properties of its own, and never saved.
class StreamFile final : public TagLib::File {
public:
    explicit StreamFile(TagLib::IOStream* stream)
        : TagLib::File(stream)
    {
    }

    TagLib::Tag* tag() const override { return nullptr; }
    TagLib::AudioProperties* audioProperties() const override { return nullptr; }
    bool save() override { return false; }
};

// What one tag gives: empty texts and zero numbers are absent.
struct tag_values {
    std::string title;
    std::string artist;
    std::string album;
    std::string comment;
    std::string genre;
    int32_t year = 0;
    int32_t track = 0;
};

// TagLib holds texts as UTF-16 code units, which a UTF-16 frame can fill
// with unpaired surrogates; its own conversion then gives nothing at all.
// utf8FromUtf16 puts U+FFFD in their place, so the rest of the text is
// kept.
std::string utf8Of(const TagLib::String& text)
{
    return utf8FromUtf16(std::wstring_view(text.toCWString(), text.size()));
}

void trimTrailingWhiteSpace(std::string& text)
{
    trimString(text.data());
    text.resize(strlen(text.c_str()));
}

// Cuts `text` to kMaxAttributeTextBytes, before the character that would
// not fit.
void cutToAttributeSize(std::string& text)
{
    if (text.size() <= kMaxAttributeTextBytes)
        return;
    size_t end = kMaxAttributeTextBytes;
    while (end > 0 && (static_cast<uint8_t>(text[end]) & 0xC0) == 0x80)
        end--;
    text.resize(end);
}

// The record's text of a field whose values are `values`: each trimmed,
// the empty ones dropped, the rest joined by " / " and cut to size.
std::string recordText(const std::vector<std::string>& values)
{
    std::string joined;
    for (std::string value : values) {
        trimTrailingWhiteSpace(value);
        if (value.empty())
            continue;
        if (!joined.empty())
            joined += " / ";
        joined += value;
    }
    cutToAttributeSize(joined);
    trimTrailingWhiteSpace(joined);
    return joined;
}

std::vector<std::string> utf8Values(const TagLib::StringList& list)
{
    std::vector<std::string> values;
    for (const TagLib::String& text : list)
        values.push_back(utf8Of(text));
    return values;
}

bool isAllDigits(const std::string& text)
{
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
        return c >= '0' && c <= '9';
    });
}

// The name of genre number `number` in the list taggers use today,
// TagLib's of 192 names; a number past it is "Other", as in the classic
// table, and 255 marks no genre.
std::string genreNameOf(unsigned int number)
{
    if (number == 255)
        return {};
    TagLib::String name = TagLib::ID3v1::genre(static_cast<int>(number));
    return name.isEmpty() ? std::string("Other") : utf8Of(name);
}

// A genre value: an ID3v1 genre number (which TagLib leaves of a "(17)"
// reference) names its genre, "RX" and "CR" (of "(RX)", "(CR)") are Remix
// and Cover; anything else is a name already.
std::string genreOf(const std::string& value)
{
    if (isAllDigits(value) && value.size() <= 3 && std::stoi(value) <= 255)
        return genreNameOf(static_cast<unsigned int>(std::stoi(value)));
    if (value == "RX")
        return "Remix";
    if (value == "CR")
        return "Cover";
    return value;
}

// The genre text of `values`, each resolved and named once.
std::string genreText(const std::vector<std::string>& values)
{
    std::vector<std::string> genres;
    for (const std::string& value : values) {
        std::string genre = genreOf(value);
        if (std::find(genres.begin(), genres.end(), genre) == genres.end())
            genres.push_back(genre);
    }
    return recordText(genres);
}

// The year of a date text such as "2001" or "2001-05-03": its first four
// characters when they are digits, else 0.
int32_t yearOf(const std::string& text)
{
    if (text.size() < 4 || !isAllDigits(text.substr(0, 4)))
        return 0;
    return std::stoi(text.substr(0, 4));
}

// The number a track text such as "7" or "07/12" begins with, read as
// strtol reads it and held to the 32-bit range; 0 when there is none.
int32_t trackOf(const std::string& text)
{
    long value = strtol(text.c_str(), nullptr, 10);
    return static_cast<int32_t>(std::clamp<long>(value, INT32_MIN, INT32_MAX));
}

std::string firstOf(const std::vector<std::string>& values)
{
    return values.empty() ? std::string() : values.front();
}

// The values of the first text frame `id` of `tag`; none without one.
std::vector<std::string> textFrameValues(const TagLib::ID3v2::Tag& tag, const char* id)
{
    auto frames = tag.frameListMap().find(id);
    if (frames == tag.frameListMap().end() || frames->second.isEmpty())
        return {};
    auto* frame = dynamic_cast<const TagLib::ID3v2::TextIdentificationFrame*>(
        frames->second.front());
    return frame == nullptr ? std::vector<std::string>() : utf8Values(frame->fieldList());
}

// The first comment without a description, else the first comment.
std::string commentOf(const TagLib::ID3v2::Tag& tag)
{
    auto frames = tag.frameListMap().find("COMM");
    if (frames == tag.frameListMap().end())
        return {};
    const TagLib::ID3v2::CommentsFrame* chosen = nullptr;
    for (const TagLib::ID3v2::Frame* frame : frames->second) {
        auto* comment = dynamic_cast<const TagLib::ID3v2::CommentsFrame*>(frame);
        if (comment == nullptr)
            continue;
        if (chosen == nullptr)
            chosen = comment;
        if (comment->description().isEmpty()) {
            chosen = comment;
            break;
        }
    }
    return chosen == nullptr ? std::string() : recordText({utf8Of(chosen->text())});
}

// TagLib gives ID3v2.2 and 2.3 frames their ID3v2.4 ids: TYER and TYE
// become TDRC, TP1 becomes TPE1, and so on.
tag_values id3v2Values(const TagLib::ID3v2::Tag& tag)
{
    tag_values values;
    values.title = recordText(textFrameValues(tag, "TIT2"));
    values.artist = recordText(textFrameValues(tag, "TPE1"));
    values.album = recordText(textFrameValues(tag, "TALB"));
    values.comment = commentOf(tag);
    values.genre = genreText(textFrameValues(tag, "TCON"));
    values.year = yearOf(firstOf(textFrameValues(tag, "TDRC")));
    values.track = trackOf(firstOf(textFrameValues(tag, "TRCK")));
    return values;
}

// The values of the text item `key` (upper case) of `tag`.
std::vector<std::string> apeItemValues(const TagLib::APE::Tag& tag, const char* key)
{
    auto item = tag.itemListMap().find(key);
    if (item == tag.itemListMap().end() || item->second.type() != TagLib::APE::Item::Text)
        return {};
    return utf8Values(item->second.values());
}

tag_values apeValues(const TagLib::APE::Tag& tag)
{
    tag_values values;
    values.title = recordText(apeItemValues(tag, "TITLE"));
    values.artist = recordText(apeItemValues(tag, "ARTIST"));
    values.album = recordText(apeItemValues(tag, "ALBUM"));
    values.comment = recordText(apeItemValues(tag, "COMMENT"));
    values.genre = genreText(apeItemValues(tag, "GENRE"));
    values.year = yearOf(firstOf(apeItemValues(tag, "YEAR")));
    values.track = trackOf(firstOf(apeItemValues(tag, "TRACK")));
    return values;
}

tag_values id3v1Values(const TagLib::ID3v1::Tag& tag)
{
    tag_values values;
    values.title = recordText({utf8Of(tag.title())});
    values.artist = recordText({utf8Of(tag.artist())});
    values.album = recordText({utf8Of(tag.album())});
    values.comment = recordText({utf8Of(tag.comment())});
    values.genre = genreNameOf(tag.genreNumber());
    // TagLib reads the year field as a signed number and hands it on unsigned.
    values.year = static_cast<int32_t>(tag.year());
    values.track = static_cast<int32_t>(tag.track());
    return values;
}

// Fills each field of `into` that is still absent from `from`.
void takeMissing(tag_values& into, const tag_values& from)
{
    for (auto field : {&tag_values::title, &tag_values::artist, &tag_values::album,
                       &tag_values::comment, &tag_values::genre}) {
        if ((into.*field).empty())
            into.*field = from.*field;
    }
    for (auto field : {&tag_values::year, &tag_values::track}) {
        if (into.*field == 0)
            into.*field = from.*field;
    }
}

void storeText(std::optional<std::string>* field, const std::string& text)
{
    if (!text.empty())
        *field = text;
}

void storeValues(const tag_values& values, audio_attrs& attrs)
{
    storeText(&attrs.title, values.title);
    storeText(&attrs.artist, values.artist);
    storeText(&attrs.album, values.album);
    storeText(&attrs.comment, values.comment);
    storeText(&attrs.genre, values.genre);
    if (values.year != 0)
        attrs.year = values.year;
    if (values.track != 0)
        attrs.track = values.track;
}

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

// True when TagLib may parse the ID3v2 tag whose first 10 bytes are
// `start`: its bytes, read as ID3v2::Tag::read reads them, are within the
// limits.
bool isParsableByTagLib(TagStream& stream, const TagLib::ByteVector& start)
{
    TagLib::ID3v2::Header header(start);
    if (header.tagSize() == 0)
        return true;
    return !exceedsFrameLimits(header, bytesAt(stream, kTagHeaderSize, TagLib::IOStream::Beginning,
                                               header.tagSize()));
}

// Reads the ID3v2 tag at the start of `file`, if there is one, into
// `values`, with `unused` left unread. False when one is there that TagLib
// took nothing from: a header cut short, a size that is not synchsafe, or
// no frame although the tag does not begin with padding (or the file ends
// where it begins), or one beyond the limits of tag_limits.h, which
// TagLib is not given.
bool readID3v2(StreamFile& file, TagStream& stream, const std::vector<byte_range>& unused,
               tag_values& values)
{
    TagLib::ByteVector start = bytesAt(stream, 0, TagLib::IOStream::Beginning, kTagHeaderSize);
    if (!start.startsWith(TagLib::ID3v2::Header::fileIdentifier()))
        return true;
    // The unused ranges hold nothing of the frames that TagLib takes from
    // this tag; a tag that claims more than the file holds can reach over
    // the trailers, which the other readers must see as they are.
    stream.setUnread(unused);
    if (!isParsableByTagLib(stream, start)) {
        stream.setUnread({});
        return false;
    }
    TagLib::ID3v2::Tag tag(&file, 0);
    stream.setUnread({});
    values = id3v2Values(tag);
    if (!tag.frameList().isEmpty())
        return true;
    if (tag.header()->tagSize() == 0)
        return start.size() == kTagHeaderSize && start.mid(6, 4) == TagLib::ByteVector(4, '\0');
    long first = firstFrameOffset(stream, *tag.header());
    if (first >= kTagHeaderSize + static_cast<long>(tag.header()->tagSize()))
        return true;
    TagLib::ByteVector firstByte = bytesAt(stream, first, TagLib::IOStream::Beginning, 1);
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

}  // namespace

bool readAllTags(TagStream& stream, const std::vector<byte_range>& unusedID3v2,
                 audio_attrs& attrs, const retrieval_options& options)
{
    StreamFile file(&stream);
    tag_values id3v2;
    tag_values ape;
    tag_values id3v1;
    bool readable = options.noID3v2 || readID3v2(file, stream, unusedID3v2, id3v2);
    bool trailer = hasID3v1(stream);
    readable = readAPE(file, stream, trailer, ape) && readable;
    if (trailer) {
        TagLib::ID3v1::Tag tag(&file, stream.length() - kTrailerSize);
        id3v1 = id3v1Values(tag);
    }

    tag_values values = id3v2;
    takeMissing(values, ape);
    takeMissing(values, id3v1);
    storeValues(values, attrs);
    return readable;
}

bool retrieveAllTags(const BFile& file, audio_attrs& attrs, const retrieval_options& options)
{
    byte_source source = withEndsKept(fileSource(file));
    TagStream stream(source);
    // With -2 the ID3v2 tag is not parsed: its frames need no walk.
    std::vector<byte_range> unused = options.noID3v2 ? std::vector<byte_range>()
                                                     : unusedID3v2Bytes(source);
    return readAllTags(stream, unused, attrs, options);
}
