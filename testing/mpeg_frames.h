// Builders of MPEG audio frames: silent frames with real headers, which
// decoders accept and play as silence.
#pragma once

#include <string>

enum class MpegVersion { Mpeg1, Mpeg2, Mpeg25 };

struct FrameSpec {
    MpegVersion version = MpegVersion::Mpeg1;
    int layer = 3;              // 1, 2 or 3
    int bitrateKbps = 128;      // one of the rates of the version and layer
    int sampleRate = 44100;     // one of the rates of the version
    bool mono = false;
};

// Samples per frame of `spec`: 384, 1152, or 576 for Layer III of MPEG 2
// and 2.5.
int samplesPerFrame(const FrameSpec& spec);

// The 4 header bytes of a frame of `spec`, with or without padding; empty
// when the spec names a rate the format does not have.
std::string frameHeader(const FrameSpec& spec, bool padded);

// The byte length of a frame of `spec`.
int frameLength(const FrameSpec& spec, bool padded);

// `count` consecutive frames of `spec`, padded as an encoder pads them so
// that the average bit rate is exact.
std::string mpegFrames(const FrameSpec& spec, int count);
