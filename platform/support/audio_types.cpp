// The tests of a stored type against the audio types the tools take.
#include "platform/support/audio_types.h"

#include <cstring>

bool isMpegAudioType(const char* type)
{
    return strcmp(type, kMpegAudioType) == 0 || strcmp(type, kDesktopMpegAudioType) == 0;
}

// MPEG audio under either name, or a type read by its format's reader.
bool isReadableAudioType(const char* type)
{
    if (isMpegAudioType(type))
        return true;
    for (const char* other : kOtherAudioTypes) {
        if (strcmp(type, other) == 0)
            return true;
    }
    return false;
}
