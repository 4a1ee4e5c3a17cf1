// WMA: the content description and the extended content description of
// the ASF header. TagLib reads as many objects and attributes as the
// header's counts claim, as far as the file goes, keeping each: it is
// given the header object alone, and of that no more than
// kMaxAsfHeaderBytes.
#include <taglib/asffile.h>

#include "tags/container_walks.h"
#include "tags/format_readers.h"

format_read readAsfFile(TagStream&, const byte_source& source, const retrieval_options& options)
{
    byte_source header = source;
    header.size = asfHeaderBytes(source);
    TagStream stream(header);
    stream.setReadAhead(true);
    TagLib::ASF::File file(&stream, options.useMediaKit);
    format_read read;
    read.readable = file.isValid();
    if (file.tag() != nullptr)
        read.values = asfValues(*file.tag());
    if (options.useMediaKit)
        read.facts = factsOfProperties(file.audioProperties());
    return read;
}
