// Word capitalisation of the record's artist, title and album (-A, -T,
// -S), made on the record before it is written.
#pragma once

#include "tags/audio_attrs.h"

// Which texts are capitalised; made with none, as a run without options.
struct capitalisation_options {
    bool upperArtist = false;  // -A
    bool upperTitle = false;   // -T
    bool upperAlbum = false;   // -S
};

// Applies upperString to each text of `attrs` that `options` name and that
// is present; the other fields stay as they are.
void applyCapitalisation(audio_attrs& attrs, const capitalisation_options& options);

// Raises the first letter of every word of `text` (ASCII a-z only; words
// are separated by C-locale white space); null or empty is left alone.
void upperString(char* text);
