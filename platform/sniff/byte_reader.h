// The bytes of a file as the sniffers see them: from memory (tests, fuzz
// targets) or from an open BFile, through one plain callable, so that the
// sniffers are the same code over both.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "platform/storage/file.h"

struct byte_reader {
    uint64_t size = 0;   // the content's length
    // Copies up to `count` bytes from `position` to `out`; returns the
    // count copied: fewer past the end or on a read error, never more.
    std::function<size_t(uint64_t position, uint8_t* out, size_t count)> readAt;
};

// A reader of the `size` bytes at `data`, which must outlive it.
byte_reader memoryReader(const uint8_t* data, size_t size);

// A reader of `file` through BFile::ReadAt, which must outlive it; a file
// whose size cannot be had reads as empty.
byte_reader fileReader(const BFile& file);

// A reader of what follows the first `offset` bytes of `reader`, which
// must outlive it.
byte_reader readerFrom(const byte_reader& reader, uint64_t offset);

// Big- and little-endian integers at `data`, which must hold their bytes.
uint32_t bigEndian32(const uint8_t* data);
uint64_t bigEndian64(const uint8_t* data);
uint32_t littleEndian32(const uint8_t* data);
uint64_t littleEndian64(const uint8_t* data);
