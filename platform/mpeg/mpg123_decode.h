// What a decoder plays of an MPEG audio stream: libmpg123 decodes it to
// the end, as a player would. Costly (the whole stream is decoded), so
// for checks of what the frame analysis cannot tell, such as whether a
// short stream plays at all.
#pragma once

#include <sys/types.h>

#include <cstdint>

#include "platform/storage/file.h"

struct decoded_stream {
    int64_t samples = -1;  // per channel; -1 when the stream cannot be decoded
    long sampleRate = 0;   // Hz, of the last format decoded
};

// Decodes bytes [begin, end) of `file` with libmpg123 (which reads an
// ID3v2 tag at `begin` and an ID3v1 tag at `end` as tags), with the
// gapless trimming that players apply when `gapless`, else without;
// returns the samples it played, 0 when it found a format but played
// nothing, -1 when it found none or cannot be used.
decoded_stream decodeMpegStream(const BFile& file, off_t begin, off_t end, bool gapless);
