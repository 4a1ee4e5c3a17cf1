// The writer's values as bytes: which attributes a record gives, in the
// writer's order, and with which bytes (the texts' formats are the
// writer's, attribute_writer.h). writeAudioAttributes writes these.
#include "attributes/written_values.h"

#include <cstring>

#include "attributes/attribute_writer.h"

namespace {

// The places of the attributes in kTaggedAttributeNames.
enum tagged_place : size_t {
    kArtist, kTitle, kAlbum, kYear, kComment, kGenre, kTrack, kBitrate, kLength, kFramerate,
};

// The source of each tagged attribute's value, in kTaggedAttributeNames
// order.
constexpr std::string value_sources::*kSourceFields[kTaggedAttributeCount] = {
    &value_sources::artist,  &value_sources::title, &value_sources::album,
    &value_sources::year,    &value_sources::comment, &value_sources::genre,
    &value_sources::track,   &value_sources::bitrate, &value_sources::length,
    &value_sources::framerate,
};

}  // namespace

// A text attribute holds the text and its terminating NUL.
void written_list::AddText(size_t index, const char* text, size_t length)
{
    fValues[fCount++] = {index, B_STRING_TYPE, text, length + 1};
}

void written_list::AddText(size_t index, const std::optional<std::string>& text)
{
    if (text)
        AddText(index, text->c_str(), strlen(text->c_str()));
}

// Numbers are stored in host order, as the writer writes them.
void written_list::AddInt32(size_t index, const int32_t* number)
{
    fValues[fCount++] = {index, B_INT32_TYPE, reinterpret_cast<const char*>(number),
                         sizeof(*number)};
}

written_list::written_list(const audio_attrs& attrs, const write_options& options)
    : fYear(attrs.year),
      fTrack(attrs.track)
{
    AddText(kArtist, attrs.artist);
    AddText(kTitle, attrs.title);
    AddText(kAlbum, attrs.album);
    AddInt32(kYear, &fYear);
    AddText(kComment, attrs.comment);
    AddText(kGenre, attrs.genre);
    if (attrs.track != 0)
        AddInt32(kTrack, &fTrack);
    if (attrs.bitrate != 0) {
        formatBitrate(attrs.bitrate, fBitrate, sizeof(fBitrate));
        AddText(kBitrate, fBitrate, strlen(fBitrate));
    }
    if (attrs.length != 0) {
        formatLength(attrs.length, options.leadingZero, fLength, sizeof(fLength));
        AddText(kLength, fLength, strlen(fLength));
    }
    if (attrs.framerate != 0.0f && options.frameRate) {
        formatFrameRate(attrs.framerate, fFramerate, sizeof(fFramerate));
        AddText(kFramerate, fFramerate, strlen(fFramerate));
    }
}

std::vector<written_value> writtenValues(const audio_attrs& attrs, const write_options& options,
                                         const value_sources& sources)
{
    std::vector<written_value> values;
    values.reserve(kTaggedAttributeCount);
    for (const written_bytes& value : written_list(attrs, options)) {
        // A year of 0 stands for unknown: no source gave it.
        bool sourced = value.index != kYear || attrs.year != 0;
        values.push_back({kTaggedAttributeNames[value.index], value.type,
                          std::string(value.data, value.size),
                          sourced ? sources.*kSourceFields[value.index] : std::string()});
    }
    return values;
}
