// Fuzzes the folder layout with a path and a name's stem, the input split
// at its first line feed, and checks that a layout it takes gives every
// field from the input's own bytes: a whole artist, album and title.
#include <cstdlib>
#include <string>

#include "tags/folder_layout.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string input(reinterpret_cast<const char*>(data), size);
    size_t split = input.find('\n');
    std::string path = input.substr(0, split);
    std::string stem = split == std::string::npos ? std::string() : input.substr(split + 1);
    hasArtistTitleForm(stem);
    layout_values values;
    if (!readFolderLayout(path, stem, values))
        return 0;
    if (values.artist.empty() || values.album.empty() || values.title.empty()
        || path.find(values.artist) == std::string::npos
        || path.find(values.album) == std::string::npos
        || stem.find(values.title) == std::string::npos)
        abort();
    return 0;
}
