// Which reader takes which stored type.
#include "tags/format_readers.h"

#include <cstring>

// Finds the reader for a stored type by walking a fixed table from type string to function and
// returning the first match.
format_reader formatReaderFor(const char* type)
{
    struct type_reader {
        const char* type;
        format_reader reader;
    };
    static constexpr type_reader kReaders[] = {
        {"audio/flac", readFlacFile},          {"audio/x-flac+ogg", readOggFlacFile},
        {"audio/x-vorbis+ogg", readVorbisFile}, {"audio/x-opus+ogg", readOpusFile},
        {"audio/x-speex+ogg", readSpeexFile},  {"audio/mp4", readMp4File},
        {"audio/x-wavpack", readWavPackFile},  {"audio/x-ape", readApeFile},
        {"audio/x-musepack", readMusepackFile}, {"audio/x-wav", readWavFile},
        {"audio/x-aiff", readAiffFile},        {"audio/x-aifc", readAiffFile},
        {"audio/x-ms-wma", readAsfFile},
    };
    for (const type_reader& row : kReaders) {
        // The comparison is exact, case and trailing spaces included: "audio/FLAC" matches no row.
        if (strcmp(row.type, type) == 0)
            return row.reader;
    }
    // Callers must test for this before calling through the result.
    return nullptr;
}
