// The folder layout that rippers give a collection, as the last source of
// an untagged file's values with --all-tags: "Artist/Album/NN Title.ext"
// (also "NN - Title" and "NN. Title", and "Artist - Album" as the folder).
#pragma once

#include <string>

#include "tags/audio_attrs.h"
#include "tags/value_sources.h"

// The values that a file's place in the layout gives.
struct layout_values {
    std::string artist;
    std::string album;
    std::string title;
    int32_t track = 0;
    std::string rule;  // "Artist/Album/NN Title", "Artist - Album/NN - Title"...
};

// Reads `path`, a file's path below the root of the walk that found it
// (for a file not found by a walk, its path as given), whose name without
// its audio extension is `stem`, as the layout: true, with `values`
// filled, only for a whole layout: a stem of a track number (1 to 3
// digits) and a title, and an artist folder with an album folder inside
// it, or one "Artist - Album" folder. A folder named like a collection
// ("Music", "Various Artists"...), "." or ".." and anything at or above
// the root of the walk is neither artist nor album. The bytes of the
// names are taken as they are.
bool readFolderLayout(const std::string& path, const std::string& stem, layout_values& values);

// True when the stem's "Artist - Title" form is the one the file-name
// rule splits: a hyphen with something before it that is not a track
// number alone ("01 - Title" is the layout's).
bool hasArtistTitleForm(const std::string& stem);

// Stores what `values` give in each of the artist, album, title and
// track of `attrs` that is still absent, and with `sources` their source
// ("folder layout (RULE)").
void storeLayoutValues(const layout_values& values, audio_attrs& attrs, value_sources* sources);
