// Text helpers for the texts that the tag readers take out of tags.
#pragma once

#include <optional>
#include <string>

// Removes trailing white space (space, \t, \n, \v, \f, \r; never a byte of
// 0x80 or above) from `text` in place; leading white space stays.
void trimString(char* text);

// Returns ISO-8859-1 `text` converted to UTF-8 and cut on a character
// boundary to at most kMaxAttributeTextBytes; no text when `isUnicode` is
// set or when the result is empty.
std::optional<std::string> convertToUTF8(const char* text, bool isUnicode);
