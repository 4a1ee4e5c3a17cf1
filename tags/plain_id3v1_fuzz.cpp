// Differential fuzzing of the plain ID3v1 reader: on every trailer it
// takes ("TAG" and the input's first 125 bytes, zero-filled), its values
// and sources must be those that id3v1Values gives from TagLib's parse of
// the same bytes.
#include <cstdlib>
#include <cstring>
#include <optional>

#include <taglib/id3v1tag.h>
#include <taglib/tbytevector.h>
#include <taglib/tbytevectorstream.h>

#include "tags/plain_id3v1.h"
#include "tags/taglib_stream.h"

namespace {

bool sameText(const char* one, const char* other)
{
    return (one == nullptr) == (other == nullptr) && (one == nullptr || strcmp(one, other) == 0);
}

bool sameValues(const tag_values& one, const tag_values& other)
{
    for (size_t i = 0; i < kTagFieldCount; i++) {
        if (!sameText(one.sources[i].tag, other.sources[i].tag)
            || !sameText(one.sources[i].key, other.sources[i].key))
            return false;
    }
    return one.title == other.title && one.artist == other.artist && one.album == other.album
        && one.comment == other.comment && one.genre == other.genre && one.year == other.year
        && one.track == other.track;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    uint8_t trailer[kID3v1Size] = {'T', 'A', 'G'};
    memcpy(trailer + 3, data, std::min(size, kID3v1Size - 3));
    std::optional<tag_values> plain = plainID3v1Values(trailer);
    if (!plain)
        return 0;
    TagLib::ByteVectorStream stream(
        TagLib::ByteVector(reinterpret_cast<const char*>(trailer), static_cast<unsigned int>(kID3v1Size)));
    StreamFile file(&stream);
    TagLib::ID3v1::Tag tag(&file, 0);
    if (!sameValues(*plain, id3v1Values(tag)))
        abort();
    return 0;
}
