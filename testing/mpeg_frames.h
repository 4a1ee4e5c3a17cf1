// Builders of MPEG audio frames: silent frames with real headers, which
// decoders accept and play as silence.
#pragma once

#include <string>

#include "platform/mpeg/mpeg_frame.h"

using MpegVersion = mpeg_version;

struct FrameSpec {
    MpegVersion version = MpegVersion::Mpeg1;
    int layer = 3;              // 1, 2 or 3
    int bitrateKbps = 128;      // one of the rates of the version and layer
    int sampleRate = 44100;     // one of the rates of the version
    bool mono = false;
    bool freeFormat = false;    // bit-rate index 0, the frames as long as
                                // bitrateKbps (any whole rate) makes them
};

// Samples per frame of `frameSpec`: 384, 1152, or 576 for Layer III of MPEG 2
// and 2.5.
int samplesPerFrame(const FrameSpec& frameSpec);

// The 4 header bytes of a frame of `frameSpec`, with or without padding; empty
// when it names a rate the format does not have (any rate of free format).
std::string frameHeader(const FrameSpec& frameSpec, bool padded);

// The byte length of a frame of `frameSpec`.
int frameLength(const FrameSpec& frameSpec, bool padded);

// `count` consecutive frames of `frameSpec`, padded as an encoder pads them so
// that the average bit rate is exact.
std::string mpegFrames(const FrameSpec& frameSpec, int count);
