// Builders of what surrounds MPEG audio frames in real files: the header
// frames of encoders (Xing or Info with a LAME tag, VBRI), ID3v2 tags in
// front, and ID3v1, APEv2 and Lyrics3 trailers behind.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "testing/mpeg_frames.h"

struct XingFields {
    bool info = false;                  // "Info", as for constant bit rates
    std::optional<uint32_t> frames;     // audio frames after the header frame
    std::optional<uint32_t> bytes;      // stream bytes, header frame included
    bool toc = true;                    // a 100-byte seek table
    std::optional<int> encoderDelay;    // with encoderPadding: a LAME tag
    int encoderPadding = 0;
};

// A silent Layer III frame of `frameSpec` holding a Xing or Info header.
std::string xingFrame(const FrameSpec& frameSpec, const XingFields& fields);

// A silent Layer III frame of `frameSpec` holding a VBRI header.
std::string vbriFrame(const FrameSpec& frameSpec, uint32_t bytes, uint32_t frames);

// One frame each of the bit rates `kbps` in turn, `count` frames in all:
// a variable-rate stream.
std::string variableFrames(FrameSpec frameSpec, const std::vector<int>& kbps, int count);

// An ID3v2.3 tag of `size` bytes in all, header included (10 at least),
// its body all padding: what stands before the audio, without frames
// (id3_builders.h builds tags with frames).
std::string paddingID3v2Tag(size_t size);

// An ID3v1 trailer: 128 bytes from "TAG".
std::string id3v1Tag();

// An APEv2 tag with `itemBytes` bytes of items, a footer, and a header
// when `withHeader`.
std::string apeTag(size_t itemBytes, bool withHeader);

// Lyrics3 trailers holding `lyrics`: version 2 with its size field,
// version 1 with none.
std::string lyrics3v2Tag(const std::string& lyrics);
std::string lyrics3v1Tag(const std::string& lyrics);

// `size` bytes of noise, the same for each `seed`.
std::string randomBytes(size_t size, uint32_t seed);

// Noise as randomBytes makes it, but with no 0xFF byte: garbage in which
// no frame header can start, so that decoders find nothing to play in it.
std::string noiseWithoutSync(size_t size, uint32_t seed);
