// Fuzzes the TagLib reader with whole files in an in-memory stream, and
// checks on every input that leaving the unused tag bytes unread changes
// nothing that the reader takes, and that the count of an ID3v2 tag
// within the limits is the count of the frames TagLib makes of it.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include <taglib/chapterframe.h>
#include <taglib/id3v2header.h>
#include <taglib/id3v2tag.h>
#include <taglib/tableofcontentsframe.h>
#include <taglib/tbytevector.h>
#include <taglib/tbytevectorstream.h>

#include "tags/tag_limits.h"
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


void addTagLibFrames(const TagLib::ID3v2::FrameList& frames, int nesting, frame_census& census)
{
    for (TagLib::ID3v2::Frame* frame : frames) {
        census.frames++;
        const TagLib::ID3v2::FrameList* embedded = nullptr;
        if (auto* chapter = dynamic_cast<TagLib::ID3v2::ChapterFrame*>(frame))
            embedded = &chapter->embeddedFrameList();
        else if (auto* toc = dynamic_cast<TagLib::ID3v2::TableOfContentsFrame*>(frame))
            embedded = &toc->embeddedFrameList();
        if (embedded != nullptr) {
            census.nesting = std::max(census.nesting, nesting + 1);
            addTagLibFrames(*embedded, nesting + 1, census);
        }
    }
}

// True unless the input's ID3v2 tag is within the limits and TagLib makes
// other frames of it than the count has.
bool countIsTagLibs(const uint8_t* data, size_t size)
{
    TagLib::ByteVector bytes(reinterpret_cast<const char*>(data), static_cast<unsigned int>(size));
    if (!bytes.startsWith("ID3"))
        return true;
    TagLib::ID3v2::Header header(bytes.mid(0, 10));
    TagLib::ByteVector tagData = bytes.mid(10, header.tagSize());
    if (header.tagSize() == 0 || exceedsFrameLimits(header, tagData))
        return true;
    frame_census counted = countFrames(header, tagData);
    TagLib::ByteVectorStream stream(bytes);
    StreamFile file(&stream);
    TagLib::ID3v2::Tag tag(&file, 0);
    frame_census made;
    addTagLibFrames(tag.frameList(), 0, made);
    return counted.frames == made.frames && counted.nesting == made.nesting;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    byte_source source = memorySource(data, size);
    if (!(readTags(source, {}) == readTags(source, unusedID3v2Bytes(source))))
        abort();
    if (!countIsTagLibs(data, size))
        abort();
    return 0;
}
