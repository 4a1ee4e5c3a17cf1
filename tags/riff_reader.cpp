// WAV and AIFF. A WAV file can hold an ID3v2 tag in an "id3 " chunk and a
// RIFF INFO list; taggers that write both write the same values, and the
// ID3v2 tag, which can hold more, comes first. AIFF holds only ID3v2. A
// file whose ID3v2 tag is beyond the limits of tag_limits.h is not given
// to TagLib.
#include <taglib/aifffile.h>
#include <taglib/wavfile.h>

#include "tags/embedded_tags.h"
#include "tags/format_readers.h"

format_read readWavFile(TagStream& stream, const byte_source& source, const retrieval_options& options)
{
    long id3v2 = riffID3v2Offset(source, false);
    if (id3v2 >= 0 && !id3v2WithinLimits(stream, id3v2))
        return {};
    TagLib::RIFF::WAV::File file(&stream, options.useMediaKit);
    format_read read;
    read.readable = file.isValid();
    if (!options.noID3v2 && file.hasID3v2Tag())
        read.values = id3v2Values(*file.ID3v2Tag());
    if (file.hasInfoTag())
        takeMissing(read.values, infoValues(*file.InfoTag()));
    if (options.useMediaKit)
        read.facts = factsOfProperties(file.audioProperties());
    return read;
}

format_read readAiffFile(TagStream& stream, const byte_source& source, const retrieval_options& options)
{
    long id3v2 = riffID3v2Offset(source, true);
    if (id3v2 >= 0 && !id3v2WithinLimits(stream, id3v2))
        return {};
    TagLib::RIFF::AIFF::File file(&stream, options.useMediaKit);
    format_read read;
    read.readable = file.isValid();
    if (!options.noID3v2 && file.hasID3v2Tag())
        read.values = id3v2Values(*file.tag());
    if (options.useMediaKit)
        read.facts = factsOfProperties(file.audioProperties());
    return read;
}
