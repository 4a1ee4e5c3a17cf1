// WMA: the content description and the extended content description of
// the ASF header.
#include <taglib/asffile.h>

#include "tags/format_readers.h"

format_read readAsfFile(TagStream& stream, const byte_source&, const retrieval_options& options)
{
    TagLib::ASF::File file(&stream, options.useMediaKit);
    format_read read;
    read.readable = file.isValid();
    if (file.tag() != nullptr)
        read.values = asfValues(*file.tag());
    if (options.useMediaKit)
        read.facts = factsOfProperties(file.audioProperties());
    return read;
}
