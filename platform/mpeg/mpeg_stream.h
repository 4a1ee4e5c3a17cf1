// The MPEG audio stream of a file: whether a file holds one, and its
// playing time, bit rate and sample rate.
#pragma once

#include <cstdint>

#include "platform/storage/file.h"

// True when `file` holds MPEG audio (Layer I, II or III of MPEG 1, 2 or
// 2.5, after an ID3v2 tag or junk, before trailers): exactly the files
// over which a BMediaFile passes InitCheck. Reads with ReadAt, so the
// file's position stays where it was; a read error gives false.
bool isMpegAudio(BFile& file);

struct mpeg_stream_facts {
    int64_t duration;    // microseconds, as decoders play the stream
    double bitRate;      // bit/s: nominal when constant, else the average
    int sampleRate;      // Hz
};

// Measures the stream of `file`; false, with `facts` untouched, exactly
// when isMpegAudio(file) is false.
bool measureMpegStream(BFile& file, mpeg_stream_facts* facts);
