// Where the audio of a file lies between its tags: the length of the
// ID3v2 tag before the audio, and of the ID3v1, APEv2 and Lyrics3 tags
// after it. Pure functions over a pointer and a length; none reads
// outside [data, data + size), and every byte pattern is valid input.
#pragma once

#include <cstddef>
#include <cstdint>

// The byte length of the ID3v2 tag at `data` by its header (footer
// included), or 0 when no valid header starts there.
uint64_t id3v2TagLength(const uint8_t* data, size_t size);

// How many bytes before the end of the `size` bytes at `tail` trailerLength
// needs to see: 5120 when they end as a Lyrics3 v1 tag does, which has no
// size field, else 128 (the footers of the others are shorter).
size_t trailerSearchLength(const uint8_t* tail, size_t size);

// The byte length of the ID3v1, APEv2 or Lyrics3 tag that ends exactly
// where the `size` bytes at `tail` end, or 0 when none does. APEv2 and
// Lyrics3 v2 lengths come from their footers and may exceed `size`.
uint64_t trailerLength(const uint8_t* tail, size_t size);
