// The order of the sources of one file's values, and the file-name rule.
#include "tags/retrieve.h"

#include <strings.h>

#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "platform/storage/entry.h"
#include "tags/format_readers.h"
#include "tags/id3v1.h"
#include "tags/id3v2.h"
#include "tags/stream_info.h"
#include "tags/taglib_reader.h"
#include "tool/tool_output.h"

namespace {

bool isMissing(const std::optional<std::string>& text)
{
    return !text || text->empty();
}

// Only the space character counts here: a tab or other white space in a
// name is kept.
void removeTrailingSpaces(char* text)
{
    size_t length = strlen(text);
    while (length > 0 && text[length - 1] == ' ')
        text[--length] = '\0';
}

char* skipLeadingSpaces(char* text)
{
    while (*text == ' ')
        text++;
    return text;
}

// Cuts an ".mp3", ".mp2", ".MPA" or any other four-byte ".mp?" ending.
void removeMpegExtension(char* text)
{
    size_t length = strlen(text);
    if (length >= 4 && strncasecmp(text + length - 4, ".mp", 3) == 0)
        text[length - 4] = '\0';
}

void storeIfAbsent(std::optional<std::string>* field, const char* text)
{
    if (!*field)
        *field = text;
}

// The name without the extension of an audio format that --all-tags reads
// besides MPEG audio, in any letter case; the ".mp?" endings are the
// file-name rule's own.
std::string withoutAudioExtension(const char* name)
{
    static constexpr const char* kExtensions[] = {
        ".flac", ".fla", ".ogg", ".oga", ".opus", ".spx", ".m4a", ".m4b", ".mp4", ".aac",
        ".wv", ".ape", ".mpc", ".mp+", ".wav", ".wave", ".aif", ".aiff", ".aifc", ".wma"};
    std::string text = name;
    for (const char* extension : kExtensions) {
        size_t length = strlen(extension);
        if (text.size() > length
            && strcasecmp(text.c_str() + text.size() - length, extension) == 0) {
            text.resize(text.size() - length);
            break;
        }
    }
    return text;
}

// A file of another format than MPEG audio, read by its format's reader:
// its tags, the file name where they leave the artist or title missing,
// and the facts of its own headers.
void retrieveFromOtherFormat(const char* name, format_reader reader, const BFile& file,
                             audio_attrs& attrs, const retrieval_options& options)
{
    byte_source source = withEndsKept(fileSource(file));
    TagStream stream(source);
    format_read read = reader(stream, source, options);
    storeValues(read.values, attrs);
    if (!read.readable)
        toolErr("could not read the tags of '%s'\n", name);
    if (isMissing(attrs.title) || isMissing(attrs.artist))
        applyFileNameFallback(withoutAudioExtension(name).c_str(), attrs);
    if (options.useMediaKit)
        storeFacts(read.facts, attrs);
}

}  // namespace

// The name's bytes are used as they are, not converted. A name longer than
// the platform's 255 bytes cannot come from a directory; it is cut.
void applyFileNameFallback(const char* name, audio_attrs& attrs)
{
    char copy[B_FILE_NAME_LENGTH];
    snprintf(copy, sizeof(copy), "%s", name);
    for (char* c = copy; *c != '\0'; c++) {
        if (*c == '_')
            *c = ' ';
    }
    // Only the first hyphen splits: later ones belong to the title.
    char* title = copy;
    char* hyphen = strchr(copy, '-');
    if (hyphen != nullptr) {
        *hyphen = '\0';
        removeTrailingSpaces(copy);
        storeIfAbsent(&attrs.artist, copy);
        title = hyphen + 1;
    }
    title = skipLeadingSpaces(title);
    removeMpegExtension(title);
    storeIfAbsent(&attrs.title, title);
}

// An ID3v2 tag that the classic reader took keeps the trailer out even
// when it stored nothing, so that the two tags never mix in one record.
// With --all-tags the TagLib reader takes the place of both, and a file of
// another format goes to the reader of its format.
void retrieveFromFile(const char* name, const char* type, BFile& file, audio_attrs& attrs,
                      const retrieval_options& options)
{
    format_reader reader = options.allTags ? formatReaderFor(type) : nullptr;
    if (reader != nullptr) {
        retrieveFromOtherFormat(name, reader, file, attrs, options);
        return;
    }
    if (options.allTags) {
        if (!retrieveAllTags(file, attrs, options))
            toolErr("could not read the tags of '%s'\n", name);
    } else if (options.noID3v2 || !retrieveID3v2(file, attrs, options)) {
        retrieveID3v1(file, attrs);
    }
    if (isMissing(attrs.title) || isMissing(attrs.artist))
        applyFileNameFallback(name, attrs);
    if (options.useMediaKit)
        retrieveStreamInfo(file, attrs);
}
