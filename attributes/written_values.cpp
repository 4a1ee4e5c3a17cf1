// The writer's values as bytes: which attributes a record gives, in the
// writer's order, and with which bytes (the texts' formats are the
// writer's, attribute_writer.h). writeAudioAttributes writes these.
#include "attributes/written_values.h"

#include <cstring>

#include "attributes/attribute_writer.h"
#include "attributes/written_record.h"

namespace {

// A text attribute holds the text and its terminating NUL.
void addText(std::vector<written_value>& values, const char* name, const char* text,
             const std::string& source)
{
    values.push_back({name, B_STRING_TYPE, std::string(text, strlen(text) + 1), source});
}

void addText(std::vector<written_value>& values, const char* name,
             const std::optional<std::string>& text, const std::string& source)
{
    if (text)
        addText(values, name, text->c_str(), source);
}

// Numbers are stored in host order, as the writer writes them.
void addInt32(std::vector<written_value>& values, const char* name, int32_t number,
              const std::string& source)
{
    std::string data(sizeof(number), '\0');
    memcpy(data.data(), &number, sizeof(number));
    values.push_back({name, B_INT32_TYPE, std::move(data), source});
}

}  // namespace

std::vector<written_value> writtenValues(const audio_attrs& attrs, const write_options& options,
                                         const value_sources& sources)
{
    std::vector<written_value> values;
    // At most one of each: no growth, which moved every value before.
    values.reserve(kTaggedAttributeCount);
    char text[64];
    addText(values, "Audio:Artist", attrs.artist, sources.artist);
    addText(values, "Audio:Title", attrs.title, sources.title);
    addText(values, "Audio:Album", attrs.album, sources.album);
    addInt32(values, "Audio:Year", attrs.year, attrs.year != 0 ? sources.year : std::string());
    addText(values, "Audio:Comment", attrs.comment, sources.comment);
    addText(values, "Audio:Genre", attrs.genre, sources.genre);
    if (attrs.track != 0)
        addInt32(values, "Audio:Track", attrs.track, sources.track);
    if (attrs.bitrate != 0) {
        formatBitrate(attrs.bitrate, text, sizeof(text));
        addText(values, "Audio:Bitrate", text, sources.bitrate);
    }
    if (attrs.length != 0) {
        formatLength(attrs.length, options.leadingZero, text, sizeof(text));
        addText(values, "Audio:Length", text, sources.length);
    }
    if (attrs.framerate != 0.0f && options.frameRate) {
        formatFrameRate(attrs.framerate, text, sizeof(text));
        addText(values, "Audio:Framerate", text, sources.framerate);
    }
    return values;
}
