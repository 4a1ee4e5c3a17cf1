// MP4 audio (AAC, ALAC): the iTunes item list, moov.udta.meta.ilst.
// TagLib reads the whole atom tree while the file is made, by recursion,
// and every item's data whole; the walk before it refuses a tree nested
// deeper than the stack can follow or of more atoms than any real file
// has, and leaves the cover art unread.
#include <taglib/mp4file.h>

#include "tags/container_walks.h"
#include "tags/format_readers.h"

format_read readMp4File(TagStream& stream, const byte_source& source, const retrieval_options& options)
{
    mp4_layout layout = walkMp4Atoms(source);
    if (layout.tooDeep || layout.tooMany)
        return {};
    stream.setUnread(layout.artwork);
    stream.setReadAhead(true);
    TagLib::MP4::File file(&stream, options.useMediaKit);
    stream.setReadAhead(false);
    stream.setUnread({});
    format_read read;
    read.readable = file.isValid();
    if (file.tag() != nullptr)
        read.values = mp4Values(*file.tag());
    if (options.useMediaKit)
        read.facts = factsOfProperties(file.audioProperties());
    return read;
}
