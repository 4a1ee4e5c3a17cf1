// Real encoder output for tests and benchmarks: tones made by sox, encoded
// by Debian's lame or twolame, each made once and then kept in the build
// tree under a name that spells its parameters.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/mpeg/mpg123_decode.h"

struct Encoding {
    std::string encoder = "lame";       // "lame" or "twolame"
    std::vector<std::string> options;   // encoder options, such as {"-b", "128"}
    int sampleRate = 44100;             // of the tone
    int channels = 2;
    double seconds = 10.0;
    std::string tone = "sine 110-4400 tremolo 3 60";  // sox synth effect
};

// The path of the file encoded as `encoding` says, made on first use (safe
// when several test processes ask at once); aborts when a tool fails.
std::string encodedAudio(const Encoding& encoding);

// What a decoder plays (decodeMpegStream): samples per channel, -1 when
// the file cannot be decoded, and the sample rate.
using DecodedAudio = decoded_stream;

// What libmpg123 decodes from the whole file at `path`, with the gapless
// trimming that players apply or without it.
DecodedAudio decodeAudio(const std::string& path, bool gapless);
