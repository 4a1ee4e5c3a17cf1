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
#include "tags/plain_readers_fixture.h"
#include "tags/taglib_stream.h"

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
    if (shownTagValues(*plain) != shownTagValues(id3v1Values(tag)))
        abort();
    return 0;
}
