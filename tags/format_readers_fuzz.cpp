// Fuzzes every format reader with whole files in an in-memory stream, and
// checks on every input that what a reader stores keeps the field rules:
// valid UTF-8 of at most kMaxAttributeTextBytes, never an empty text, and
// that the sources of what it stores are valid UTF-8 too.
#include <cstdlib>
#include <string>

#include "platform/support/audio_types.h"
#include "platform/support/constants.h"
#include "platform/support/utf8.h"
#include "tags/format_readers.h"

namespace {

void checkText(const std::string& text)
{
    if (text.size() > kMaxAttributeTextBytes)
        abort();
    auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    uint32_t codePoint = 0;
    for (size_t at = 0; at < text.size();) {
        size_t length = decodeUtf8(bytes + at, text.size() - at, &codePoint);
        if (length == 0)
            abort();
        at += length;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    byte_source source = memorySource(data, size);
    for (const char* type : kOtherAudioTypes) {
        TagStream stream(source);
        format_read read = formatReaderFor(type)(stream, source, {.allTags = true});
        for (const std::string* text : {&read.values.title, &read.values.artist,
                                        &read.values.album, &read.values.comment,
                                        &read.values.genre})
            checkText(*text);
        audio_attrs attrs;
        value_sources sources;
        storeValues(read.values, attrs, &sources);
        for (const std::string* text : {&sources.title, &sources.artist, &sources.album,
                                        &sources.comment, &sources.genre, &sources.year,
                                        &sources.track})
            checkText(*text);
    }
    return 0;
}
