// How stampel-attr shows typed attribute values as text, and reads the
// values and types a user gives on the command line. Pure functions over
// bytes: nothing here touches a file.
//
// Malformed data is never an error when shown: broken UTF-8, control bytes
// or a LONG of the wrong size come out escaped or as hex, so that every
// value has a text and no value can send a control sequence to a terminal
// or break the line-and-tab layout of the output.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/storage/attribute_layout.h"

// Values longer than these are cut when shown short: text bytes, and data
// bytes shown as hex.
constexpr size_t kShortTextLength = 64;
constexpr size_t kShortHexLength = 32;

// Returns `type` as its four characters, first character from the top
// byte, when all four are printable ASCII; else "0x" and 8 hex digits.
std::string typeCodeText(type_code type);

// Returns `length` bytes of `text` with everything a terminal might act on
// escaped: "\\" for a backslash, "\t", "\n", "\r", and "\xHH" for every
// other byte of a control character (C0, DEL, and C1 in UTF-8) and for
// every byte that is not part of a valid UTF-8 sequence.
std::string escapeText(const uint8_t* text, size_t length);

// Returns `length` bytes of `text` as valid UTF-8 from which the bytes can
// be had back exactly: valid UTF-8 stays as it is but for a backslash,
// which is doubled ("\\"), and every byte that is not part of a valid
// UTF-8 sequence becomes "\x" and two lowercase hex digits. Control
// characters are left for the caller (the JSON writer escapes them).
std::string losslessText(const uint8_t* text, size_t length);

// How a value is shown: as text (CSTR, MIMS), as a number (a LONG of
// exactly 4 bytes) or as its bytes (anything else).
enum class value_kind { text, int32, bytes };

// Returns the kind of a value of type `type` and `length` data bytes.
value_kind kindOfValue(type_code type, size_t length);

// Returns `length` bytes of `data` as lowercase hex, two digits a byte.
std::string hexText(const uint8_t* data, size_t length);

// Returns the length of a text value of `length` bytes without its
// terminating NUL: one less when its last byte is a NUL.
size_t textLength(const uint8_t* data, size_t length);

// Returns the 4 bytes at `data` as an int32 in host byte order.
int32_t int32Value(const uint8_t* data);

// Returns `length` data bytes of an attribute of type `type` as text:
// texts (CSTR, MIMS) escaped, without their one terminating NUL; a LONG of
// 4 bytes as a signed decimal number; anything else as hex. With `cut`, a
// text longer than kShortTextLength bytes or hex longer than
// kShortHexLength bytes is cut (texts on a character boundary) and ends
// in "...".
std::string formatValue(type_code type, const uint8_t* data, size_t length, bool cut);

// Reads `text` as a decimal int32: an optional '-', then digits, nothing
// else; false for any other text and for numbers out of range.
bool parseInt32(std::string_view text, int32_t* value);
