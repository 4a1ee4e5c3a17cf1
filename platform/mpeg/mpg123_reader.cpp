// The reader that libmpg123 reads files through: never by path, always
// the open BFile, and never outside the range it was given.
#include "platform/mpeg/mpg123_reader.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

// Serves a byte range from one buffered block, at a position that Seek moves and Read advances.
// fPosition and fBufferStart both count from fBegin, so file offsets appear only in the ReadAt
// call. Seek leaves the buffer alone; Read checks on each pass whether the position still falls
// inside it and refills when it doesn't. The two free functions cast the callback's handle back to
// the reader and forward to these methods.
Mpg123Reader::Mpg123Reader(const BFile& file, off_t begin, off_t end)
    : fFile(file),
      fBegin(begin),
      fEnd(std::max(begin, end))
{
}

off_t Mpg123Reader::Begin() const
{
    return fBegin;
}

ssize_t Mpg123Reader::Read(void* buffer, size_t size)
{
    uint8_t* out = static_cast<uint8_t*>(buffer);
    size_t done = 0;
    while (done < size) {
        off_t inBuffer = fPosition - fBufferStart;
        // The sign is tested first: after a seek to before the buffer, inBuffer is negative and
        // the cast would turn it into a huge size_t.
        if (inBuffer >= 0 && static_cast<size_t>(inBuffer) < fBufferLength) {
            size_t count = std::min(size - done, fBufferLength - static_cast<size_t>(inBuffer));
            memcpy(out + done, fBuffer + inBuffer, count);
            done += count;
            fPosition += static_cast<off_t>(count);
            continue;
        }
        off_t left = fEnd - fBegin - fPosition;
        if (left <= 0)
            break;
        size_t want = static_cast<size_t>(std::min<off_t>(left, kBufferBytes));
        ssize_t count = fFile.ReadAt(fBegin + fPosition, fBuffer, want);
        if (count < 0)
            return done > 0 ? static_cast<ssize_t>(done) : -1;
        if (count == 0)
            break;
        fBufferStart = fPosition;
        fBufferLength = static_cast<size_t>(count);
    }
    return static_cast<ssize_t>(done);
}

off_t Mpg123Reader::Seek(off_t offset, int whence)
{
    off_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? fPosition : fEnd - fBegin;
    if (whence != SEEK_SET && whence != SEEK_CUR && whence != SEEK_END)
        return -1;
    // Checked before the addition, since signed overflow is undefined. From position 2 an offset
    // of -3 is refused, but a position past the end is accepted and reads as empty.
    if (offset < -base || offset > INT64_MAX - base)
        return -1;
    fPosition = base + offset;
    return fPosition;
}

ssize_t readMpg123Reader(void* reader, void* buffer, size_t size)
{
    return static_cast<Mpg123Reader*>(reader)->Read(buffer, size);
}

off_t seekMpg123Reader(void* reader, off_t offset, int whence)
{
    return static_cast<Mpg123Reader*>(reader)->Seek(offset, whence);
}
