// The attribute type codes and the length limits that the whole layer and
// the tool share, in one place, as the system this layer stands for keeps
// them in its support and storage headers.
#pragma once

#include <cstddef>
#include <cstdint>

// A four-character code in an unsigned 32-bit number, first character in
// the top byte.
typedef uint32_t type_code;

constexpr type_code B_STRING_TYPE = 0x43535452;       // 'CSTR': text and NUL
constexpr type_code B_INT32_TYPE = 0x4C4F4E47;        // 'LONG': int32, host order
constexpr type_code B_MIME_STRING_TYPE = 0x4D494D53;  // 'MIMS': MIME type and NUL
constexpr type_code B_BOOL_TYPE = 0x424F4F4C;         // 'BOOL'

// Buffer sizes, terminator included: a leaf name, an attribute name and
// a MIME type each have at most one byte less.
constexpr size_t B_FILE_NAME_LENGTH = 256;
constexpr size_t B_ATTR_NAME_LENGTH = 256;
constexpr size_t B_MIME_TYPE_LENGTH = 256;

// The most bytes of text, terminator not counted, that the tool stores in
// one attribute: every text taken from a tag is cut to it, on a character
// boundary.
constexpr size_t kMaxAttributeTextBytes = 255;
