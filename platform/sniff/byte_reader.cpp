/*
 * Wraps memory, an open file or the tail of another reader in a callable that takes its position
 * on each call, so reads share no cursor and may come in any order. The integer helpers build
 * values byte by byte, so neither host byte order nor alignment matters.
 */
#include "platform/sniff/byte_reader.h"

#include <algorithm>
#include <cstring>

byte_reader memoryReader(const uint8_t* data, size_t size)
{
    return {size, [data, size](uint64_t position, uint8_t* out, size_t count) -> size_t {
        if (position >= size)
            return 0;
        // The check above keeps this subtraction from wrapping: with size 10, position 8 and count
        // 4, 2 bytes are copied.
        size_t copied = std::min<uint64_t>(count, size - position);
        memcpy(out, data + position, copied);
        return copied;
    }};
}

byte_reader fileReader(const BFile& file)
{
    off_t size = 0;
    if (file.GetSize(&size) != B_OK || size < 0)
        return {0, [](uint64_t, uint8_t*, size_t) -> size_t { return 0; }};
    return {static_cast<uint64_t>(size),
            [&file, size](uint64_t position, uint8_t* out, size_t count) -> size_t {
        if (position >= static_cast<uint64_t>(size))
            return 0;
        ssize_t read = file.ReadAt(static_cast<off_t>(position), out, count);
        return read > 0 ? static_cast<size_t>(read) : 0;
    }};
}

byte_reader readerFrom(const byte_reader& reader, uint64_t offset)
{
    uint64_t start = std::min(offset, reader.size);
    return {reader.size - start,
            [&reader, start](uint64_t position, uint8_t* out, size_t count) -> size_t {
        // Comparing before adding keeps start + position from wrapping round to bytes near the
        // front.
        if (position > reader.size - start)
            return 0;
        return reader.readAt(start + position, out, count);
    }};
}

uint32_t bigEndian32(const uint8_t* data)
{
    // The casts come first because a byte promotes to int, where 0x80 << 24 would not fit.
    return static_cast<uint32_t>(data[0]) << 24 | static_cast<uint32_t>(data[1]) << 16
        | static_cast<uint32_t>(data[2]) << 8 | data[3];
}

uint64_t bigEndian64(const uint8_t* data)
{
    return static_cast<uint64_t>(bigEndian32(data)) << 32 | bigEndian32(data + 4);
}

uint32_t littleEndian32(const uint8_t* data)
{
    return static_cast<uint32_t>(data[3]) << 24 | static_cast<uint32_t>(data[2]) << 16
        | static_cast<uint32_t>(data[1]) << 8 | data[0];
}

uint64_t littleEndian64(const uint8_t* data)
{
    return static_cast<uint64_t>(littleEndian32(data + 4)) << 32 | littleEndian32(data);
}
