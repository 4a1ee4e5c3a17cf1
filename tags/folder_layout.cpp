// The folder layout as a source. Only a whole, plain layout counts: a
// track number and a title in the name, and folders that name an artist
// and an album. Anything else gives nothing at all, since half a layout
// is more often a collection's own folders than a song's artist.
#include "tags/folder_layout.h"

#include <strings.h>

#include <cctype>
#include <cstdlib>
#include <vector>

namespace {

// Folders that hold a collection, not one artist's songs, in any letter
// case.
bool isCollectionName(const std::string& name)
{
    static constexpr const char* kCollections[] = {
        "Music", "My Music", "Singles", "Various", "Various Artists", "Downloads",
        "Unknown", "Unknown Artist", "Unknown Album", "Compilations"};
    for (const char* collection : kCollections) {
        if (strcasecmp(name.c_str(), collection) == 0)
            return true;
    }
    return false;
}

bool isFolderName(const std::string& name)
{
    return !name.empty() && name != "." && name != ".." && !isCollectionName(name);
}

// The folders of `path` in order, without its leaf, its empty parts (of a
// leading or a doubled '/') and its "." parts.
std::vector<std::string> foldersOf(const std::string& path)
{
    std::vector<std::string> folders;
    size_t start = 0;
    for (size_t slash = path.find('/'); slash != std::string::npos;
         slash = path.find('/', start)) {
        std::string part = path.substr(start, slash - start);
        if (!part.empty() && part != ".")
            folders.push_back(part);
        start = slash + 1;
    }
    return folders;
}

size_t countDigits(const std::string& text)
{
    size_t count = 0;
    while (count < text.size() && isdigit(static_cast<unsigned char>(text[count])))
        count++;
    return count;
}

std::string withoutTrailingSpaces(std::string text)
{
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    return text;
}

// Splits "Artist - Album" at its first " - ": false unless both sides hold
// something.
bool splitAtDash(const std::string& text, std::string& before, std::string& after)
{
    size_t dash = text.find(" - ");
    if (dash == std::string::npos)
        return false;
    before = withoutTrailingSpaces(text.substr(0, dash));
    after = withoutTrailingSpaces(text.substr(dash + 3));
    return !before.empty() && !after.empty();
}

// Reads "NN Title", "NN - Title" or "NN. Title" into `values`, with the
// rule's name part; false for anything else.
bool readTrackAndTitle(const std::string& stem, layout_values& values, std::string& rule)
{
    static constexpr struct {
        const char* separator;
        const char* rule;
    } kForms[] = {{" - ", "NN - Title"}, {". ", "NN. Title"}, {" ", "NN Title"}};
    size_t digits = countDigits(stem);
    if (digits == 0 || digits > 3)
        return false;
    for (const auto& form : kForms) {
        std::string separator = form.separator;
        if (stem.compare(digits, separator.size(), separator) != 0)
            continue;
        std::string title = withoutTrailingSpaces(stem.substr(digits + separator.size()));
        if (title.empty() || title.front() == ' ')
            return false;
        values.title = title;
        values.track = static_cast<int32_t>(strtol(stem.substr(0, digits).c_str(), nullptr, 10));
        rule = form.rule;
        return true;
    }
    return false;
}

// The artist and album of the folders: "Artist/Album" where both name
// them, else an "Artist - Album" folder.
bool readArtistAndAlbum(const std::vector<std::string>& folders, layout_values& values,
                        std::string& rule)
{
    if (folders.empty() || !isFolderName(folders.back()))
        return false;
    const std::string& album = folders.back();
    if (folders.size() >= 2 && isFolderName(folders[folders.size() - 2])) {
        values.artist = folders[folders.size() - 2];
        values.album = album;
        rule = "Artist/Album";
        return true;
    }
    if (splitAtDash(album, values.artist, values.album) && isFolderName(values.artist)) {
        rule = "Artist - Album";
        return true;
    }
    return false;
}

// True when `text` was stored: a present, non-empty field stays.
bool storeIfAbsent(std::optional<std::string>& field, const std::string& text)
{
    if (field && !field->empty())
        return false;
    field = text;
    return true;
}

}  // namespace

bool readFolderLayout(const std::string& path, const std::string& stem, layout_values& values)
{
    layout_values read;
    std::string nameRule;
    std::string folderRule;
    if (!readTrackAndTitle(stem, read, nameRule)
        || !readArtistAndAlbum(foldersOf(path), read, folderRule))
        return false;
    read.rule = folderRule + "/" + nameRule;
    values = read;
    return true;
}

// The file-name rule reads underscores as spaces.
bool hasArtistTitleForm(const std::string& stem)
{
    size_t hyphen = stem.find('-');
    if (hyphen == std::string::npos)
        return false;
    std::string before = stem.substr(0, hyphen);
    for (char& c : before) {
        if (c == '_')
            c = ' ';
    }
    before = withoutTrailingSpaces(before);
    return before.empty() || countDigits(before) != before.size();
}

void storeLayoutValues(const layout_values& values, audio_attrs& attrs, value_sources* sources)
{
    std::string rule = "folder layout (" + values.rule + ")";
    auto note = [&](std::string value_sources::*field) {
        if (sources != nullptr)
            sources->*field = rule;
    };
    if (storeIfAbsent(attrs.artist, values.artist))
        note(&value_sources::artist);
    if (storeIfAbsent(attrs.album, values.album))
        note(&value_sources::album);
    if (storeIfAbsent(attrs.title, values.title))
        note(&value_sources::title);
    if (attrs.track == 0 && values.track != 0) {
        attrs.track = values.track;
        note(&value_sources::track);
    }
}
