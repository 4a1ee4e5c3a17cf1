// Fuzzes the ID3v2 reader with whatever a read of a file's first 8192
// bytes may deliver, verbose trace included.
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "tags/id3v2.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // The trace takes paths of its own through the frames; what it prints
    // goes nowhere, so that the fuzzer's own output stays readable.
    if (freopen("/dev/null", "w", stdout) == nullptr)
        abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    audio_attrs attrs;
    value_sources sources;
    retrieveID3v2FromBuffer(data, std::min(size, kID3v2BufferSize), attrs, {.verbose = true},
                            &sources);
    return 0;
}
