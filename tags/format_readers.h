// The --all-tags readers of the formats other than MPEG audio, one per
// format family, each over TagLib's class of its format on a TagStream
// (read-only): Xiph comments in FLAC and Ogg (flac_ogg_reader.cpp), MP4
// atoms (mp4_reader.cpp), APEv2 and ID3v1 in WavPack, Monkey's Audio and
// Musepack (ape_family_reader.cpp), ASF (asf_reader.cpp), and RIFF INFO
// and ID3v2 in WAV, ID3v2 in AIFF (riff_reader.cpp).
#pragma once

#include <cstdint>

#include "tags/retrieval_options.h"
#include "tags/tag_stream_facts.h"
#include "tags/tag_values.h"
#include "tags/taglib_stream.h"

// What a reader learnt of one file.
struct format_read {
    bool readable = false;  // TagLib could parse the file as its format
    tag_values values;      // the tags' values, field by field from the first tag that has it
    stream_facts facts;     // unless -m; zero where unknown
};

// Reads the file in `stream` (whose bytes `source` gives, for the walks
// that find what need not be read) as `options` say: its stream facts
// unless -m, an ID3v2 tag (FLAC, WAV, AIFF) unless -2. Never reads outside
// the stream; a file that is not of the format comes back not readable.
using format_reader = format_read (*)(TagStream& stream, const byte_source& source,
                                      const retrieval_options& options);

format_read readFlacFile(TagStream& stream, const byte_source& source, const retrieval_options& options);
format_read readOggFlacFile(TagStream& stream, const byte_source& source, const retrieval_options& options);
format_read readVorbisFile(TagStream& stream, const byte_source& source, const retrieval_options& options);
format_read readOpusFile(TagStream& stream, const byte_source& source, const retrieval_options& options);
format_read readSpeexFile(TagStream& stream, const byte_source& source, const retrieval_options& options);
format_read readMp4File(TagStream& stream, const byte_source& source, const retrieval_options& options);
format_read readWavPackFile(TagStream& stream, const byte_source& source, const retrieval_options& options);
format_read readApeFile(TagStream& stream, const byte_source& source, const retrieval_options& options);
format_read readMusepackFile(TagStream& stream, const byte_source& source, const retrieval_options& options);
format_read readAsfFile(TagStream& stream, const byte_source& source, const retrieval_options& options);
format_read readWavFile(TagStream& stream, const byte_source& source, const retrieval_options& options);
format_read readAiffFile(TagStream& stream, const byte_source& source, const retrieval_options& options);

// The reader of the files whose stored type is `type` (one of
// kOtherAudioTypes), or nullptr for any other type.
format_reader formatReaderFor(const char* type);
