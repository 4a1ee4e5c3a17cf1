// The order of the sources of one file's values, and the file-name rule.
#include "tags/retrieve.h"

#include <strings.h>

#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "platform/storage/entry.h"
#include "tags/folder_layout.h"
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

// True when `text` was stored.
bool storeIfAbsent(std::optional<std::string>* field, const char* text)
{
    if (*field)
        return false;
    *field = text;
    return true;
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

// The name without its audio extension, as the folder layout reads it.
std::string stemOf(const char* name)
{
    std::string stem = withoutAudioExtension(name);
    size_t length = stem.size();
    if (length >= 4 && strncasecmp(stem.c_str() + length - 4, ".mp", 3) == 0)
        stem.resize(length - 4);
    return stem;
}

bool gaveLayoutFields(const audio_attrs& attrs)
{
    return !isMissing(attrs.artist) || !isMissing(attrs.title) || !isMissing(attrs.album)
        || attrs.track != 0;
}

// The folder layout of a file that its tags left without any of the
// fields it gives, unless the file-name rule applies to its name; true
// when it gave them.
bool applyFolderLayout(const char* name, const char* path, audio_attrs& attrs,
                       value_sources* sources)
{
    std::string stem = stemOf(name);
    layout_values layout;
    if (gaveLayoutFields(attrs) || hasArtistTitleForm(stem) || !readFolderLayout(path, stem, layout))
        return false;
    storeLayoutValues(layout, attrs, sources);
    return true;
}

// The rules of the name, where the tags leave the artist or title
// missing: with --all-tags and the path, the folder layout, else the
// file-name rule on `ruleName`.
void applyNameRules(const char* name, const char* ruleName, const char* path,
                    audio_attrs& attrs, const retrieval_options& options,
                    value_sources* sources)
{
    if (!isMissing(attrs.title) && !isMissing(attrs.artist))
        return;
    if (options.allTags && path != nullptr && applyFolderLayout(name, path, attrs, sources))
        return;
    applyFileNameFallback(ruleName, attrs, sources);
}

// The stream facts that were stored are the stream's.
void noteStreamSources(const audio_attrs& attrs, value_sources* sources)
{
    if (sources == nullptr)
        return;
    if (attrs.bitrate != 0)
        sources->bitrate = "stream";
    if (attrs.length != 0)
        sources->length = "stream";
    if (attrs.framerate != 0.0f)
        sources->framerate = "stream";
}

// A file of another format than MPEG audio, read by its format's reader:
// its tags, the rules of the name where they leave the artist or title
// missing, and the facts of its own headers.
void retrieveFromOtherFormat(const char* name, format_reader reader, const BFile& file,
                             audio_attrs& attrs, const retrieval_options& options,
                             const char* path, value_sources* sources)
{
    byte_source source = withEndsKept(fileSource(file));
    TagStream stream(source);
    format_read read = reader(stream, source, options);
    storeValues(read.values, attrs, sources);
    if (!read.readable)
        toolErr("could not read the tags of '%s'\n", name);
    applyNameRules(name, withoutAudioExtension(name).c_str(), path, attrs, options, sources);
    if (options.useMediaKit) {
        storeFacts(read.facts, attrs);
        noteStreamSources(attrs, sources);
    }
}

}  // namespace

// The name's bytes are used as they are, not converted. A name longer than
// the platform's 255 bytes cannot come from a directory; it is cut.
void applyFileNameFallback(const char* name, audio_attrs& attrs, value_sources* sources)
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
        if (storeIfAbsent(&attrs.artist, copy) && sources != nullptr)
            sources->artist = "file name (Artist - Title)";
        title = hyphen + 1;
    }
    title = skipLeadingSpaces(title);
    removeMpegExtension(title);
    if (storeIfAbsent(&attrs.title, title) && sources != nullptr)
        sources->title = hyphen != nullptr ? "file name (Artist - Title)" : "file name (Title)";
}

// An ID3v2 tag that the classic reader took keeps the trailer out even
// when it stored nothing, so that the two tags never mix in one record.
// With --all-tags the TagLib reader takes the place of both, and a file of
// another format goes to the reader of its format.
void retrieveFromFile(const char* name, const char* type, BFile& file, audio_attrs& attrs,
                      const retrieval_options& options, const char* path,
                      value_sources* sources)
{
    format_reader reader = options.allTags ? formatReaderFor(type) : nullptr;
    if (reader != nullptr) {
        retrieveFromOtherFormat(name, reader, file, attrs, options, path, sources);
        return;
    }
    if (options.allTags) {
        if (!retrieveAllTags(file, attrs, options, sources))
            toolErr("could not read the tags of '%s'\n", name);
    } else if (options.noID3v2 || !retrieveID3v2(file, attrs, options, sources)) {
        retrieveID3v1(file, attrs, sources);
    }
    applyNameRules(name, name, path, attrs, options, sources);
    if (options.useMediaKit) {
        retrieveStreamInfo(file, attrs);
        noteStreamSources(attrs, sources);
    }
}
