// Fuzzes the ID3v1 reader with the last 128 bytes of an input, as it
// reads a file's, or with all of a shorter one.
#include <cstdint>
#include <cstddef>

#include "tags/id3v1.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    size_t start = size > kID3v1Size ? size - kID3v1Size : 0;
    audio_attrs attrs;
    value_sources sources;
    retrieveID3v1FromTrailer(data + start, size - start, attrs, &sources);
    return 0;
}
