// The record of what the tool learns about one file, passed from the
// readers to the attribute writer.
#pragma once

#include <cstdint>

// Texts are NUL-terminated UTF-8 heap copies (strdup or malloc) owned by
// the record; null means absent, which differs from an empty text. The
// genre is always an owned copy too, also a name from the genre table, so
// that releasing never has to tell two kinds apart. Zero means unset.
struct audio_attrs {
    char* title;
    char* artist;
    char* album;
    char* comment;
    int32_t track;
    int32_t year;
    char* genre;
    int32_t bitrate;    // kbit/s
    int64_t length;     // microseconds
    float framerate;    // Hz: the decoded sample rate
};

// Puts `attrs` in the cleared state: every text absent, every number 0.
void clearAudioAttributes(audio_attrs* attrs);

// Releases every text of `attrs` and leaves them absent; null does nothing.
void freeAudioAttributes(audio_attrs* attrs);

// Stores `text` (owned, or null) in `field`, releasing what it held.
void replaceText(char** field, char* text);
