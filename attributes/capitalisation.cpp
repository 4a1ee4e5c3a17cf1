// Word capitalisation: only ASCII letters are raised, so a text stays
// valid UTF-8 and keeps its length.
#include "attributes/capitalisation.h"

#include <optional>
#include <string>

namespace {

// Raises the first letter of each word in place, for the texts the options ask for.
// applyCapitalisation hands each flag and text to capitaliseIf, which skips absent texts, and
// upperString walks the bytes up to the NUL.
bool isWhiteSpace(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

void capitaliseIf(bool asked, std::optional<std::string>& text)
{
    if (asked && text)
        upperString(text->data());
}

}  // namespace

void applyCapitalisation(audio_attrs& attrs, const capitalisation_options& options)
{
    capitaliseIf(options.upperArtist, attrs.artist);
    capitaliseIf(options.upperTitle, attrs.title);
    capitaliseIf(options.upperAlbum, attrs.album);
}

void upperString(char* text)
{
    if (text == nullptr)
        return;
    bool insideWord = false;
    for (char* c = text; *c != '\0'; c++) {
        if (isWhiteSpace(*c)) {
            insideWord = false;
        } else if (!insideWord) {
            if (*c >= 'a' && *c <= 'z')
                *c = static_cast<char>(*c - 'a' + 'A');
            // Set even when nothing was raised: in "(live)" the bracket opens the word, so the l
            // stays small.
            insideWord = true;
        }
    }
}
