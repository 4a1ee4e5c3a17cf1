// The stream facts of a file that TagLib's audio properties give: what
// the --all-tags readers of the formats other than MPEG audio store in the
// record's bit rate, length and frame rate.
#pragma once

#include <cstdint>

#include <taglib/audioproperties.h>

#include "tags/audio_attrs.h"

struct stream_facts {
    int32_t bitrate = 0;     // kbit/s
    int64_t length = 0;      // microseconds
    float framerate = 0.0f;  // Hz
};

// The facts of `properties`, the length to the millisecond; none without
// properties.
stream_facts factsOf(const TagLib::AudioProperties* properties);

// The same with the length counted exactly from `sampleFrames` at the
// sample rate, for the formats whose headers count their samples.
stream_facts factsOf(const TagLib::AudioProperties* properties, uint64_t sampleFrames);

// Stores the facts that are known (not zero) in `attrs`.
void storeFacts(const stream_facts& facts, audio_attrs& attrs);

// The facts of a format's properties: counted from its samples where the
// properties give their count (FLAC, WAV, AIFF, WavPack, Monkey's Audio,
// Musepack), else to the millisecond.
template <typename Properties>
stream_facts factsOfProperties(const Properties* properties)
{
    if constexpr (requires { properties->sampleFrames(); }) {
        if (properties != nullptr)
            return factsOf(properties, properties->sampleFrames());
    }
    return factsOf(properties);
}
