// Fuzzes the TagLib reader with whole files in an in-memory stream, and
// checks on every input that leaving the unused tag bytes unread changes
// nothing that the reader takes.
#include <cstdlib>

#include "tags/taglib_reader.h"
#include "tags/unused_tag_bytes.h"
#include "testing/audio_record.h"

namespace {

struct tags_read {
    RecordValues values;
    bool readable;

    bool operator==(const tags_read&) const = default;
};

tags_read readTags(const byte_source& source, const std::vector<byte_range>& unread)
{
    TagStream stream(source);
    audio_attrs attrs;
    bool readable = readAllTags(stream, unread, attrs, {});
    return {valuesOf(attrs), readable};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    byte_source source = memorySource(data, size);
    if (!(readTags(source, {}) == readTags(source, unusedID3v2Bytes(source))))
        abort();
    return 0;
}
