// The ID3v2 reader: ID3v2.2 and ID3v2.3 tags at the start of a file, read
// with one read of 8192 bytes. With -v (the options' `verbose`) it traces
// the tag version and the frames it does not store on standard output; its
// diagnostics go to standard error.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/storage/file.h"
#include "tags/audio_attrs.h"
#include "tags/retrieval_options.h"
#include "tags/value_sources.h"

constexpr size_t kID3v2BufferSize = 8192;
constexpr size_t kID3v2HeaderSize = 10;
constexpr uint32_t kID3v2MaxTagSize = kID3v2BufferSize - kID3v2HeaderSize;  // 8182
constexpr uint32_t kID3v2MaxFrameSize = 1024;

// The tag header, the first 10 bytes of the file, as they lie there.
struct id3v2_header {
    uint8_t identifier[3];  // "ID3"
    uint8_t majorVersion;   // 0 to 2: ID3v2.2 frames; 3: ID3v2.3 frames
    uint8_t revision;
    uint8_t flags;          // not examined
    uint8_t size[4];        // tag bytes behind the header, 7 bits a byte
};

// Fills `header` from the `length` bytes at `bytes`; false, `header`
// unchanged, unless they hold 10 bytes that begin with "ID3".
bool parseID3v2Header(const uint8_t* bytes, size_t length, id3v2_header& header);

// Returns the tag size of `header`: its four size bytes shifted by 21, 14, 7
// and 0 bits and combined by OR, each byte whole (top bits not cleared).
uint32_t decodeTagSize(const id3v2_header& header);

// Walks the ID3v2.2 frames (3-character ids, 6-byte headers) of the tag
// whose header is `header`, in the `length` bytes read at `buffer` (the
// file's start), storing what they give in `attrs` (with `sources`, the
// frame of each stored field there) and tracing with `options.verbose`.
void retrieveID3v2_2_tags(const id3v2_header& header, const uint8_t* buffer, size_t length,
                          audio_attrs& attrs, const retrieval_options& options,
                          value_sources* sources = nullptr);

// The same for ID3v2.3 frames (4-character ids, 10-byte headers).
void retrieveID3v2_3_tags(const id3v2_header& header, const uint8_t* buffer, size_t length,
                          audio_attrs& attrs, const retrieval_options& options,
                          value_sources* sources = nullptr);

// Returns the position in `text` behind its leading genre references such
// as "(17)", and behind the first "(" of a doubled "((".
const char* convertIDv3Genre(const char* text);

// Reads the tag in the `length` bytes at `bytes` (the file's start) into
// `attrs`, tracing with `options.verbose`; false, `attrs` untouched, when
// there is none or it is refused (a major version above 3, a tag size above
// 8182), with a message on standard error for a refused one. With
// `sources`, the frame of each stored field is noted there.
bool retrieveID3v2FromBuffer(const uint8_t* bytes, size_t length, audio_attrs& attrs,
                             const retrieval_options& options, value_sources* sources = nullptr);

// Reads the first 8192 bytes of `file` (where the file keeps them, else
// into a copy) and the tag in them into `attrs` (and `sources`), as
// retrieveID3v2FromBuffer does; the position ends behind the bytes read.
bool retrieveID3v2(BFile& file, audio_attrs& attrs, const retrieval_options& options,
                   value_sources* sources = nullptr);
