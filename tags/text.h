// Text helpers for the texts that the tag readers take out of tags.
#pragma once

// Removes trailing white space (space, \t, \n, \v, \f, \r; never a byte of
// 0x80 or above) from `text` in place; leading white space stays.
void trimString(char* text);

// Returns a new heap copy (release with free) of ISO-8859-1 `text`
// converted to UTF-8 and cut on a character boundary to at most 255 bytes;
// null when `isUnicode` is set, when the result is empty, or when memory
// runs out.
char* convertToUTF8(const char* text, bool isUnicode);
