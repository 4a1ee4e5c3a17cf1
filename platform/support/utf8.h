// UTF-8: text in other encodings (ISO-8859-1, UTF-16) converted to it,
// and its characters decoded one at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/support/status.h"

constexpr uint32_t B_ISO1_CONVERSION = 0;  // ISO-8859-1 (Latin-1)
constexpr char B_SUBSTITUTE = 0x1A;

// Converts the `*srcLen` bytes at `src`, in encoding `srcEncoding`, to
// UTF-8 at `dst`, writing at most `*dstLen` bytes and never cutting a
// character: conversion stops before the first character that does not fit.
// Zero bytes are converted like any other and nothing is added, so `dst`
// is terminated only when the source's terminator was among the bytes
// converted. On return `*srcLen` is the count of source bytes taken and
// `*dstLen` the count of bytes written. `state` and `substitute` serve
// stateful encodings and characters without a UTF-8 form, of which
// ISO-8859-1 has none. Returns B_OK, or an error with both counts 0 for an
// encoding other than B_ISO1_CONVERSION or a negative count.
status_t convert_to_utf8(uint32_t srcEncoding, const char* src, int32_t* srcLen,
                         char* dst, int32_t* dstLen, int32_t* state,
                         char substitute = B_SUBSTITUTE);

// Returns the UTF-8 form of the UTF-16 code units `units` (held in wide
// characters, as TagLib keeps them) up to the first zero unit: a surrogate
// pair gives the code point it stands for, and each unit that is no
// character (an unpaired surrogate, a value above 0xFFFF) gives U+FFFD, so
// the result is always valid UTF-8.
std::string utf8FromUtf16(std::wstring_view units);

// Returns the byte count of the valid UTF-8 sequence at `text` (`length`
// bytes, at least one), with its code point in `codePoint`; 0 when none
// starts there (a stray or missing continuation byte, an overlong form, a
// surrogate, a code point above U+10FFFF, or a sequence cut by the end of
// the text).
size_t decodeUtf8(const uint8_t* text, size_t length, uint32_t* codePoint);

// C0 controls, DEL and the C1 controls: what terminals act on.
bool isControlCharacter(uint32_t codePoint);
