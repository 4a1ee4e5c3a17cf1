// Differential fuzzing of the plain ID3v2 reader: on every input it takes
// (the tag at the input's start, as the --all-tags reader reads it, within
// the limits of tag_limits.h), its values and sources must be those that
// id3v2Values gives from TagLib's parse of the same bytes, and TagLib must
// make a frame of it (the reader then says the tag was readable).
#include <cstdlib>
#include <cstring>
#include <optional>

#include <taglib/id3v2header.h>
#include <taglib/id3v2tag.h>
#include <taglib/tbytevector.h>
#include <taglib/tbytevectorstream.h>

#include "tags/plain_id3v2.h"
#include "tags/plain_readers_fixture.h"
#include "tags/tag_limits.h"
#include "tags/tag_values.h"
#include "tags/taglib_stream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TagLib::ByteVector bytes(reinterpret_cast<const char*>(data), static_cast<unsigned int>(size));
    if (!bytes.startsWith("ID3"))
        return 0;
    TagLib::ID3v2::Header header(bytes.mid(0, 10));
    TagLib::ByteVector tagBytes = bytes.mid(0, 10 + header.tagSize());
    if (header.tagSize() != 0 && exceedsFrameLimits(header, tagBytes.mid(10)))
        return 0;
    std::optional<tag_values> plain =
        plainID3v2Values(reinterpret_cast<const uint8_t*>(tagBytes.data()), tagBytes.size());
    if (!plain)
        return 0;
    TagLib::ByteVectorStream stream(tagBytes);
    StreamFile file(&stream);
    TagLib::ID3v2::Tag tag(&file, 0);
    if (tag.frameList().isEmpty() || shownTagValues(*plain) != shownTagValues(id3v2Values(tag)))
        abort();
    return 0;
}
