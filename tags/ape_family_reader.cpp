// WavPack, Monkey's Audio and Musepack: an APEv2 tag at the end, and an
// ID3v1 trailer behind it or in its place; the APEv2 tag comes first. A
// file whose APEv2 tag has more parts than kMaxTagParts is not given to
// TagLib.
#include <taglib/apefile.h>
#include <taglib/mpcfile.h>
#include <taglib/wavpackfile.h>

#include "tags/embedded_tags.h"
#include "tags/format_readers.h"

namespace {

// The three classes have the same two tags.
template <typename File>
format_read readApeTaggedFile(TagStream& stream, const retrieval_options& options)
{
    if (!endingAPEv2WithinLimits(stream))
        return {};
    File file(&stream, options.useMediaKit);
    format_read read;
    read.readable = file.isValid();
    if (file.APETag() != nullptr)
        read.values = apeValues(*file.APETag());
    if (file.ID3v1Tag() != nullptr)
        takeMissing(read.values, id3v1Values(*file.ID3v1Tag()));
    if (options.useMediaKit)
        read.facts = factsOfProperties(file.audioProperties());
    return read;
}

}  // namespace

format_read readWavPackFile(TagStream& stream, const byte_source&, const retrieval_options& options)
{
    return readApeTaggedFile<TagLib::WavPack::File>(stream, options);
}

format_read readApeFile(TagStream& stream, const byte_source&, const retrieval_options& options)
{
    return readApeTaggedFile<TagLib::APE::File>(stream, options);
}

format_read readMusepackFile(TagStream& stream, const byte_source&, const retrieval_options& options)
{
    return readApeTaggedFile<TagLib::MPC::File>(stream, options);
}
