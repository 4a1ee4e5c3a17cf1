// The field rules and the tables of keys of every kind of tag that the
// --all-tags readers take values from. TagLib parses the tags; this file
// picks the fields and turns TagLib's texts into the record's.
#include "tags/tag_values.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include <taglib/apeitem.h>
#include <taglib/asfattribute.h>
#include <taglib/commentsframe.h>
#include <taglib/id3v1genres.h>
#include <taglib/mp4item.h>
#include <taglib/textidentificationframe.h>

#include "platform/support/constants.h"
#include "platform/support/utf8.h"
#include "tags/text.h"

namespace {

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

std::string firstOf(const std::vector<std::string>& values)
{
    return values.empty() ? std::string() : values.front();
}

// The fields a key of a tag can fill.
using field = tag_field;

// One row of a tag kind's table: the key whose values fill `target`. Where
// a field has several rows, the first whose key gives a value wins.
// `shown` is the key as the tag kind's own list spells it, where the
// lookup takes another letter case.
struct field_key {
    field target;
    const char* key;
    const char* shown = nullptr;
};

// The text fields of tag_values, by tag_field.
constexpr std::string tag_values::*kTextFields[] = {
    &tag_values::title, &tag_values::artist, &tag_values::album, &tag_values::comment,
    &tag_values::genre};

bool isPresent(const tag_values& values, field target)
{
    if (target == field::year)
        return values.year != 0;
    if (target == field::track)
        return values.track != 0;
    return !(values.*kTextFields[static_cast<size_t>(target)]).empty();
}

// Fills the field `target` of `values`, when still absent, from the
// values of one key, whose source is `source`.
void fillField(tag_values& values, field target, const std::vector<std::string>& texts,
               const field_source& source)
{
    if (isPresent(values, target))
        return;
    if (target == field::year) {
        values.year = yearOf(firstOf(texts));
    } else if (target == field::track) {
        values.track = trackOf(firstOf(texts));
    } else {
        std::string& text = values.*kTextFields[static_cast<size_t>(target)];
        text = target == field::genre ? genreText(texts) : recordText(texts);
    }
    if (isPresent(values, target))
        values.sources[static_cast<size_t>(target)] = source;
}

// The values of a tag of kind `tag` by the rows of its table; `textsOf`
// gives the texts that a key holds.
template <size_t N, typename Lookup>
tag_values valuesByTable(const char* tag, const field_key (&table)[N], Lookup textsOf)
{
    tag_values values;
    for (const field_key& row : table)
        fillField(values, row.target, textsOf(row.key),
                  {tag, row.shown != nullptr ? row.shown : row.key});
    return values;
}

// The name of the ID3v2 tag of major version `version`.
const char* id3v2TagName(unsigned int version)
{
    static constexpr const char* kNames[] = {"ID3v2.2", "ID3v2.3", "ID3v2.4"};
    return version >= 2 && version <= 4 ? kNames[version - 2] : "ID3v2";
}

// The frame ids that TagLib gives (those of ID3v2.4) as the tag of each
// version spells them: TagLib renames the frames of ID3v2.2 and 2.3 as it
// reads them.
struct id3v2_frame_ids {
    field target;
    const char* id2_4;
    const char* id2_3;
    const char* id2_2;
};

constexpr id3v2_frame_ids kID3v2FrameIds[] = {
    {field::title, "TIT2", "TIT2", "TT2"}, {field::artist, "TPE1", "TPE1", "TP1"},
    {field::album, "TALB", "TALB", "TAL"}, {field::comment, "COMM", "COMM", "COM"},
    {field::genre, "TCON", "TCON", "TCO"}, {field::year, "TDRC", "TYER", "TYE"},
    {field::track, "TRCK", "TRCK", "TRK"}};

// Notes where each present field of `values`, read from an ID3v2 tag of
// major version `version`, came from.
void noteID3v2Sources(tag_values& values, unsigned int version)
{
    for (const id3v2_frame_ids& ids : kID3v2FrameIds) {
        const char* id = version == 2 ? ids.id2_2 : version == 3 ? ids.id2_3 : ids.id2_4;
        if (isPresent(values, ids.target))
            values.sources[static_cast<size_t>(ids.target)] = {id3v2TagName(version), id};
    }
}

// Notes the ID3v1 field of each present field of `values`.
void noteID3v1Sources(tag_values& values)
{
    static constexpr const char* kFieldNames[] = {"title", "artist", "album", "comment",
                                                  "genre", "year", "track"};
    for (size_t i = 0; i < kTagFieldCount; i++) {
        if (isPresent(values, static_cast<field>(i)))
            values.sources[i] = {"ID3v1", kFieldNames[i]};
    }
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

// The text of the first comment without a description, else of the
// first comment.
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
    return chosen == nullptr ? std::string() : utf8Of(chosen->text());
}

// An ASF attribute as text: numbers in decimal, bytes and GUIDs as none.
std::string asfAttributeText(const TagLib::ASF::Attribute& attribute)
{
    switch (attribute.type()) {
    case TagLib::ASF::Attribute::UnicodeType:
        return utf8Of(attribute.toString());
    case TagLib::ASF::Attribute::DWordType:
        return std::to_string(attribute.toUInt());
    case TagLib::ASF::Attribute::QWordType:
        return std::to_string(attribute.toULongLong());
    case TagLib::ASF::Attribute::WordType:
        return std::to_string(attribute.toUShort());
    default:
        return {};
    }
}

}  // namespace

// TagLib holds texts as UTF-16 code units, which a UTF-16 field can fill
// with unpaired surrogates; its own conversion then gives nothing at all.
// utf8FromUtf16 puts U+FFFD in their place, so the rest of the text is
// kept.
std::string utf8Of(const TagLib::String& text)
{
    return utf8FromUtf16(std::wstring_view(text.toCWString(), text.size()));
}

std::vector<std::string> utf8Values(const TagLib::StringList& list)
{
    std::vector<std::string> values;
    for (const TagLib::String& text : list)
        values.push_back(utf8Of(text));
    return values;
}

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

int32_t yearOf(const std::string& text)
{
    if (text.size() < 4 || !isAllDigits(text.substr(0, 4)))
        return 0;
    return std::stoi(text.substr(0, 4));
}

// Read as strtol reads it.
int32_t trackOf(const std::string& text)
{
    long value = strtol(text.c_str(), nullptr, 10);
    return static_cast<int32_t>(std::clamp<long>(value, INT32_MIN, INT32_MAX));
}

tag_values id3v2ValuesOf(const id3v2_texts& texts, unsigned int version)
{
    tag_values values;
    values.title = recordText(texts.title);
    values.artist = recordText(texts.artist);
    values.album = recordText(texts.album);
    values.comment = recordText({texts.comment});
    values.genre = genreText(texts.genre);
    values.year = yearOf(firstOf(texts.date));
    values.track = trackOf(firstOf(texts.track));
    noteID3v2Sources(values, version);
    return values;
}

tag_values id3v2Values(const TagLib::ID3v2::Tag& tag)
{
    id3v2_texts texts;
    texts.title = textFrameValues(tag, "TIT2");
    texts.artist = textFrameValues(tag, "TPE1");
    texts.album = textFrameValues(tag, "TALB");
    texts.genre = textFrameValues(tag, "TCON");
    texts.date = textFrameValues(tag, "TDRC");
    texts.track = textFrameValues(tag, "TRCK");
    texts.comment = commentOf(tag);
    return id3v2ValuesOf(texts, tag.header()->majorVersion());
}

// Only text items count: a binary item of the same key holds no text.
// TagLib looks keys up in upper case; a source names the key as APEv2's
// list of keys spells it.
tag_values apeValues(const TagLib::APE::Tag& tag)
{
    static constexpr field_key kKeys[] = {
        {field::title, "TITLE", "Title"}, {field::artist, "ARTIST", "Artist"},
        {field::album, "ALBUM", "Album"}, {field::comment, "COMMENT", "Comment"},
        {field::genre, "GENRE", "Genre"}, {field::year, "YEAR", "Year"},
        {field::track, "TRACK", "Track"}};
    return valuesByTable("APEv2", kKeys, [&tag](const char* key) {
        auto item = tag.itemListMap().find(key);
        if (item == tag.itemListMap().end() || item->second.type() != TagLib::APE::Item::Text)
            return std::vector<std::string>();
        return utf8Values(item->second.values());
    });
}

tag_values id3v1ValuesOf(const id3v1_fields& fields)
{
    tag_values values;
    values.title = recordText({fields.title});
    values.artist = recordText({fields.artist});
    values.album = recordText({fields.album});
    values.comment = recordText({fields.comment});
    values.genre = genreNameOf(fields.genre);
    values.year = fields.year;
    values.track = fields.track;
    noteID3v1Sources(values);
    return values;
}

tag_values id3v1Values(const TagLib::ID3v1::Tag& tag)
{
    id3v1_fields fields;
    fields.title = utf8Of(tag.title());
    fields.artist = utf8Of(tag.artist());
    fields.album = utf8Of(tag.album());
    fields.comment = utf8Of(tag.comment());
    fields.genre = tag.genreNumber();
    // TagLib reads the year field as a signed number and hands it on unsigned.
    fields.year = static_cast<int32_t>(tag.year());
    fields.track = static_cast<int32_t>(tag.track());
    return id3v1ValuesOf(fields);
}

// TagLib gives the field names in upper case. DESCRIPTION is the comment
// of the Vorbis comment's own list of names, COMMENT that of most taggers;
// YEAR is what some write in place of DATE, AUTHOR what speexenc writes
// for the artist.
tag_values xiphValues(const TagLib::Ogg::XiphComment& tag)
{
    static constexpr field_key kKeys[] = {
        {field::title, "TITLE"}, {field::artist, "ARTIST"}, {field::artist, "AUTHOR"},
        {field::album, "ALBUM"}, {field::comment, "COMMENT"}, {field::comment, "DESCRIPTION"}, {field::genre, "GENRE"},
        {field::year, "DATE"}, {field::year, "YEAR"}, {field::track, "TRACKNUMBER"}};
    const auto& fields = tag.fieldListMap();
    return valuesByTable("Vorbis comment", kKeys, [&fields](const char* key) {
        auto found = fields.find(key);
        return found == fields.end() ? std::vector<std::string>() : utf8Values(found->second);
    });
}

// TagLib turns an iTunes "gnre" number into a "\251gen" text; "trkn" is
// a pair of numbers, the track and the count.
tag_values mp4Values(const TagLib::MP4::Tag& tag)
{
    static constexpr field_key kKeys[] = {
        {field::title, "\251nam"}, {field::artist, "\251ART"}, {field::album, "\251alb"},
        {field::comment, "\251cmt"}, {field::genre, "\251gen"}, {field::year, "\251day"},
        {field::track, "trkn"}};
    return valuesByTable("MP4", kKeys, [&tag](const char* key) {
        TagLib::String name(key, TagLib::String::Latin1);
        if (!tag.contains(name))
            return std::vector<std::string>();
        TagLib::MP4::Item item = tag.item(name);
        if (name == "trkn")
            return std::vector<std::string>{std::to_string(item.toIntPair().first)};
        return utf8Values(item.toStringList());
    });
}

// Title, Author and Description are the fields of the content description
// object, which TagLib keeps apart from the attributes.
tag_values asfValues(const TagLib::ASF::Tag& tag)
{
    static constexpr field_key kKeys[] = {
        {field::title, "Title"}, {field::artist, "Author"}, {field::album, "WM/AlbumTitle"},
        {field::comment, "Description"}, {field::genre, "WM/Genre"}, {field::year, "WM/Year"},
        {field::track, "WM/TrackNumber"}};
    struct description_field {
        const char* key;
        TagLib::String (TagLib::ASF::Tag::*text)() const;
    };
    static constexpr description_field kDescription[] = {
        {"Title", &TagLib::ASF::Tag::title}, {"Author", &TagLib::ASF::Tag::artist},
        {"Description", &TagLib::ASF::Tag::comment}};
    return valuesByTable("ASF", kKeys, [&tag](const char* key) {
        for (const description_field& row : kDescription) {
            if (strcmp(row.key, key) == 0)
                return std::vector<std::string>{utf8Of((tag.*row.text)())};
        }
        std::vector<std::string> texts;
        if (tag.contains(key)) {
            for (const TagLib::ASF::Attribute& attribute : tag.attribute(key))
                texts.push_back(asfAttributeText(attribute));
        }
        return texts;
    });
}

// IPRD is the album ("product"); IPRT and ITRK are both written for the
// track.
tag_values infoValues(const TagLib::RIFF::Info::Tag& tag)
{
    static constexpr field_key kKeys[] = {
        {field::title, "INAM"}, {field::artist, "IART"}, {field::album, "IPRD"},
        {field::comment, "ICMT"}, {field::genre, "IGNR"}, {field::year, "ICRD"},
        {field::track, "IPRT"}, {field::track, "ITRK"}};
    return valuesByTable("RIFF INFO", kKeys, [&tag](const char* key) {
        TagLib::String text = tag.fieldText(key);
        return text.isEmpty() ? std::vector<std::string>() : std::vector<std::string>{utf8Of(text)};
    });
}

void takeMissing(tag_values& into, const tag_values& from)
{
    for (size_t i = 0; i < kTagFieldCount; i++) {
        if (!isPresent(into, static_cast<field>(i)))
            into.sources[i] = from.sources[i];
    }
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

namespace {

void storeText(std::optional<std::string>* text, const std::string& value)
{
    if (!value.empty())
        *text = value;
}

// The sources of the fields of `values` that storeValues stores.
void storeSources(const tag_values& values, value_sources& sources)
{
    static constexpr std::string value_sources::*kSourceFields[] = {
        &value_sources::title, &value_sources::artist, &value_sources::album,
        &value_sources::comment, &value_sources::genre, &value_sources::year,
        &value_sources::track};
    for (size_t i = 0; i < kTagFieldCount; i++) {
        if (isPresent(values, static_cast<field>(i)))
            sources.*kSourceFields[i] = sourceText(values.sources[i]);
    }
}

}  // namespace

void storeValues(const tag_values& values, audio_attrs& attrs, value_sources* sources)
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
    if (sources != nullptr)
        storeSources(values, *sources);
}

// A value that no row noted (a reader that set it by hand) has no source
// to name.
std::string sourceText(const field_source& source)
{
    if (source.tag == nullptr || source.key == nullptr)
        return {};
    return std::string(source.tag) + " " + utf8Of(TagLib::String(source.key, TagLib::String::Latin1));
}
