// TagLib gives the length in milliseconds, worked out by each format's
// class from its own headers; where the format counts samples, the count
// gives the length to the microsecond.
#include "tags/tag_stream_facts.h"

#include <cstdint>

stream_facts factsOf(const TagLib::AudioProperties* properties)
{
    stream_facts facts;
    if (properties == nullptr)
        return facts;
    facts.bitrate = properties->bitrate();
    facts.length = static_cast<int64_t>(properties->lengthInMilliseconds()) * 1000;
    facts.framerate = static_cast<float>(properties->sampleRate());
    return facts;
}

stream_facts factsOf(const TagLib::AudioProperties* properties, uint64_t sampleFrames)
{
    stream_facts facts = factsOf(properties);
    if (properties == nullptr || properties->sampleRate() <= 0 || sampleFrames == 0)
        return facts;
    auto rate = static_cast<uint64_t>(properties->sampleRate());
    // Whole seconds first: the sample count of a hostile header, times a
    // million, would not fit.
    uint64_t seconds = sampleFrames / rate;
    uint64_t rest = sampleFrames % rate;
    if (seconds > static_cast<uint64_t>(INT64_MAX / 1000000) - 1)
        return facts;
    facts.length = static_cast<int64_t>(seconds * 1000000 + rest * 1000000 / rate);
    return facts;
}

void storeFacts(const stream_facts& facts, audio_attrs& attrs)
{
    if (facts.bitrate > 0)
        attrs.bitrate = facts.bitrate;
    if (facts.length > 0)
        attrs.length = facts.length;
    if (facts.framerate > 0)
        attrs.framerate = facts.framerate;
}
