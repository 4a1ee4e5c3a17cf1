// Clearing the audio record.
#include "tags/audio_attrs.h"

void clearAudioAttributes(audio_attrs* attrs)
{
    *attrs = audio_attrs{};
}
