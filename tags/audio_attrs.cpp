// Clearing and releasing the audio record.
#include "tags/audio_attrs.h"

#include <cstdlib>
#include <initializer_list>

void clearAudioAttributes(audio_attrs* attrs)
{
    *attrs = audio_attrs{};
}

void replaceText(char** field, char* text)
{
    free(*field);
    *field = text;
}

void freeAudioAttributes(audio_attrs* attrs)
{
    if (attrs == nullptr)
        return;
    for (char** field : {&attrs->title, &attrs->artist, &attrs->album,
                         &attrs->comment, &attrs->genre})
        replaceText(field, nullptr);
}
