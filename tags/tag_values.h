// The values that one tag gives, and the rules that turn a tag's texts into
// the record's: the field rules of every --all-tags reader, whatever the
// format. One function per tag kind reads a TagLib tag into them through
// its table of keys.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <taglib/apetag.h>
#include <taglib/asftag.h>
#include <taglib/id3v1tag.h>
#include <taglib/id3v2tag.h>
#include <taglib/infotag.h>
#include <taglib/mp4tag.h>
#include <taglib/tstring.h>
#include <taglib/tstringlist.h>
#include <taglib/xiphcomment.h>

#include "tags/audio_attrs.h"
#include "tags/value_sources.h"

// The fields of a tag, in the order of tag_values::sources.
enum class tag_field { title, artist, album, comment, genre, year, track };
constexpr size_t kTagFieldCount = 7;

// Where one field of a tag came from: the tag kind with its version
// ("ID3v2.3", "Vorbis comment") and the key in it ("TIT2", "ARTIST"),
// both static texts, the key in ISO-8859-1 as the tag spells it; null
// where the field is absent.
struct field_source {
    const char* tag = nullptr;
    const char* key = nullptr;
};

// What one tag gives: empty texts and zero numbers are absent. Each
// present field has its source, by tag_field.
struct tag_values {
    std::string title;
    std::string artist;
    std::string album;
    std::string comment;
    std::string genre;
    int32_t year = 0;
    int32_t track = 0;
    field_source sources[kTagFieldCount];
};

// `text` as valid UTF-8: an unpaired surrogate becomes U+FFFD.
std::string utf8Of(const TagLib::String& text);
std::vector<std::string> utf8Values(const TagLib::StringList& list);

// The record's text of a field whose values are `values`: each trimmed of
// trailing white space, the empty ones dropped, the rest joined by " / "
// and cut on a character boundary to kMaxAttributeTextBytes.
std::string recordText(const std::vector<std::string>& values);
// The same for genres: an ID3v1 genre number, "RX" and "CR" are named,
// and each genre is named once.
std::string genreText(const std::vector<std::string>& values);
// The year a date text begins with ("2001", "2001-05-03"), else 0.
int32_t yearOf(const std::string& text);
// The number a track text begins with ("7", "07/12"), held to the 32-bit
// range, else 0.
int32_t trackOf(const std::string& text);

// The texts of an ID3v2 tag that its values come from, as TagLib gives
// them (genre references resolved, ID3v2.3 TYER as TDRC): the values of
// the first TIT2, TPE1, TALB, TCON, TDRC and TRCK frame, and the text of
// the comment, the first without a description, else the first.
struct id3v2_texts {
    std::vector<std::string> title;
    std::vector<std::string> artist;
    std::vector<std::string> album;
    std::vector<std::string> genre;
    std::vector<std::string> date;
    std::vector<std::string> track;
    std::string comment;
};

// The values of an ID3v2 tag of major version `version` whose frames hold
// `texts`, each present field with its source.
tag_values id3v2ValuesOf(const id3v2_texts& texts, unsigned int version);

// The fields of an ID3v1 trailer as TagLib gives them: the texts, the
// year as the number its text begins with, the track (0 without one) and
// the genre number.
struct id3v1_fields {
    std::string title;
    std::string artist;
    std::string album;
    std::string comment;
    int32_t year = 0;
    int32_t track = 0;
    unsigned int genre = 255;
};

// The values of an ID3v1 trailer whose fields are `fields`, each present
// field with its source.
tag_values id3v1ValuesOf(const id3v1_fields& fields);

// What each kind of tag gives, by its own keys: ID3v2 frames (TagLib's
// ID3v2.4 ids, which it gives the frames of 2.2 and 2.3 too), APEv2 items,
// the ID3v1 fields, Xiph comments, MP4 atoms, ASF attributes and RIFF INFO
// chunks.
tag_values id3v2Values(const TagLib::ID3v2::Tag& tag);
tag_values apeValues(const TagLib::APE::Tag& tag);
tag_values id3v1Values(const TagLib::ID3v1::Tag& tag);
tag_values xiphValues(const TagLib::Ogg::XiphComment& tag);
tag_values mp4Values(const TagLib::MP4::Tag& tag);
tag_values asfValues(const TagLib::ASF::Tag& tag);
tag_values infoValues(const TagLib::RIFF::Info::Tag& tag);

// Fills each field of `into` that is still absent from `from`, with its
// source.
void takeMissing(tag_values& into, const tag_values& from);
// Stores each field of `values` that is present in `attrs`, and with
// `sources` its source there too.
void storeValues(const tag_values& values, audio_attrs& attrs, value_sources* sources = nullptr);
// The text of `source` ("MP4 ©nam"), its key in UTF-8.
std::string sourceText(const field_source& source);
