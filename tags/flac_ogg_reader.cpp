// FLAC and the Ogg formats: their tags are Xiph comments. A FLAC file can
// also carry an ID3v2 tag in front and an ID3v1 trailer, which taggers
// of MP3 files leave there; the comments come first.
#include <taglib/flacfile.h>
#include <taglib/id3v2framefactory.h>
#include <taglib/oggflacfile.h>
#include <taglib/opusfile.h>
#include <taglib/speexfile.h>
#include <taglib/vorbisfile.h>

#include "tags/container_walks.h"
#include "tags/embedded_tags.h"
#include "tags/format_readers.h"

namespace {

// Every Ogg format's class has the same shape: a Xiph comment as its tag.
template <typename File>
format_read readOggFile(TagStream& stream, const retrieval_options& options)
{
    File file(&stream, options.useMediaKit);
    format_read read;
    read.readable = file.isValid();
    if (file.tag() != nullptr)
        read.values = xiphValues(*file.tag());
    if (options.useMediaKit)
        read.facts = factsOfProperties(file.audioProperties());
    return read;
}

}  // namespace

// TagLib reads every metadata block whole before it looks at its type; a
// cover of megabytes would be read for nothing. TagLib reads all it needs
// while the file is made, so the unread blocks are restored after it. A
// stream of more blocks than any real file has, or behind an ID3v2 tag
// beyond the limits of tag_limits.h, is not given to TagLib.
format_read readFlacFile(TagStream& stream, const byte_source& source, const retrieval_options& options)
{
    flac_layout layout = walkFlacBlocks(source);
    if (layout.tooMany || !id3v2WithinLimits(stream, 0))
        return {};
    stream.setUnread(layout.unused);
    TagLib::FLAC::File file(&stream, TagLib::ID3v2::FrameFactory::instance(), options.useMediaKit);
    stream.setUnread({});
    format_read read;
    read.readable = file.isValid();
    if (file.xiphComment() != nullptr)
        read.values = xiphValues(*file.xiphComment());
    if (!options.noID3v2 && file.ID3v2Tag() != nullptr)
        takeMissing(read.values, id3v2Values(*file.ID3v2Tag()));
    if (file.ID3v1Tag() != nullptr)
        takeMissing(read.values, id3v1Values(*file.ID3v1Tag()));
    if (options.useMediaKit)
        read.facts = factsOfProperties(file.audioProperties());
    return read;
}

format_read readOggFlacFile(TagStream& stream, const byte_source&, const retrieval_options& options)
{
    return readOggFile<TagLib::Ogg::FLAC::File>(stream, options);
}

format_read readVorbisFile(TagStream& stream, const byte_source&, const retrieval_options& options)
{
    return readOggFile<TagLib::Ogg::Vorbis::File>(stream, options);
}

format_read readOpusFile(TagStream& stream, const byte_source&, const retrieval_options& options)
{
    return readOggFile<TagLib::Ogg::Opus::File>(stream, options);
}

format_read readSpeexFile(TagStream& stream, const byte_source&, const retrieval_options& options)
{
    return readOggFile<TagLib::Ogg::Speex::File>(stream, options);
}
