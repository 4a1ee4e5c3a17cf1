// Bytes [begin, end) of an open file as libmpg123 reads them, through the
// reader callbacks it is given (mpg123_replace_reader_handle). It asks for
// a few bytes at a time (a header, then a frame body, and one byte per
// step while it searches junk), so they are served from a buffer that is
// filled with one read.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>

#include "platform/storage/file.h"

class Mpg123Reader {
public:
    // Reads bytes [begin, end) of `file`, which must stay open while the
    // reader is used; an `end` before `begin` is an empty range.
    Mpg123Reader(const BFile& file, off_t begin, off_t end);
    Mpg123Reader(const Mpg123Reader&) = delete;
    Mpg123Reader& operator=(const Mpg123Reader&) = delete;

    // The first byte of the range, in the file.
    off_t Begin() const;

    // As read(2) at the position: the bytes read, 0 at the end of the
    // range, -1 on a read error with nothing read.
    ssize_t Read(void* buffer, size_t size);
    // As lseek(2) within the range: the new position, or -1 for a bad
    // `whence` or a position that overflows.
    off_t Seek(off_t offset, int whence);

private:
    static constexpr size_t kBufferBytes = 16384;

    const BFile& fFile;
    off_t fBegin;
    off_t fEnd;
    off_t fPosition = 0;        // relative to fBegin
    off_t fBufferStart = 0;     // relative to fBegin
    size_t fBufferLength = 0;
    uint8_t fBuffer[kBufferBytes];
};

// The callbacks that libmpg123 calls with the Mpg123Reader that the
// handle was opened on (mpg123_open_handle).
ssize_t readMpg123Reader(void* reader, void* buffer, size_t size);
off_t seekMpg123Reader(void* reader, off_t offset, int whence);
