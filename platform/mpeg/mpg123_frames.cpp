// libmpg123 reads through callbacks of ours. It asks for a few bytes at a
// time (a header, then a frame body, and one byte per step while it
// searches junk), so the callbacks serve it from a buffer that is filled
// with one pread. Each thread makes one handle and reuses it for every
// file: handles share nothing, so threads walk files at the same time.
#include "platform/mpeg/mpg123_frames.h"

#include <mpg123.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

ssize_t readCallback(void* walk, void* buffer, size_t size)
{
    return static_cast<Mpg123FrameWalk*>(walk)->ReadBuffered(buffer, size);
}

off_t seekCallback(void* walk, off_t offset, int whence)
{
    return static_cast<Mpg123FrameWalk*>(walk)->SeekTo(offset, whence);
}

// Quiet, so that nothing of the library reaches the tool's output. The
// Xing frame is handed over as a frame (IGNORE_INFOFRAME) and gapless
// trimming is off: the analyser reads the header frame and does that
// arithmetic itself. libmpg123 peeks at the end of the range for an ID3v1
// tag, which is never there (the range ends before the trailers), at the
// cost of one small read: told not to, it takes the reader for one that
// cannot seek, and then finds no free-format frame. The resync limit lets
// a scan pass junk of up to 64 KiB in mid-stream instead of stopping
// silently at the default 1 KiB.
mpg123_handle* makeHandle()
{
    mpg123_init();
    mpg123_handle* handle = mpg123_new(nullptr, nullptr);
    if (handle == nullptr)
        return nullptr;
    bool configured =
        mpg123_param(handle, MPG123_ADD_FLAGS,
                     MPG123_QUIET | MPG123_SKIP_ID3V2 | MPG123_IGNORE_INFOFRAME, 0)
            == MPG123_OK
        && mpg123_param(handle, MPG123_REMOVE_FLAGS, MPG123_GAPLESS, 0) == MPG123_OK
        && mpg123_param(handle, MPG123_RESYNC_LIMIT, 65536, 0) == MPG123_OK
        && mpg123_replace_reader_handle(handle, readCallback, seekCallback, nullptr) == MPG123_OK;
    if (!configured) {
        mpg123_delete(handle);
        return nullptr;
    }
    return handle;
}

mpg123_handle* threadHandle()
{
    thread_local struct Holder {
        mpg123_handle* handle = makeHandle();
        ~Holder() { mpg123_delete(handle); }
    } holder;
    return holder.handle;
}

}  // namespace

Mpg123FrameWalk::Mpg123FrameWalk(const BFile& file, off_t begin, off_t end)
    : fFile(file),
      fBegin(begin),
      fEnd(std::max(begin, end))
{
    mpg123_handle* handle = threadHandle();
    fOpen = handle != nullptr && mpg123_open_handle(handle, this) == MPG123_OK;
}

Mpg123FrameWalk::~Mpg123FrameWalk()
{
    if (fOpen)
        mpg123_close(threadHandle());
}

bool Mpg123FrameWalk::Next(found_frame* frame)
{
    if (!fOpen)
        return false;
    mpg123_handle* handle = threadHandle();
    int result = mpg123_framebyframe_next(handle);
    unsigned long header = 0;
    unsigned char* body = nullptr;
    size_t bodyBytes = 0;
    // An error is final: asked again, libmpg123 searches on and may take
    // any bytes for a frame.
    if ((result != MPG123_OK && result != MPG123_NEW_FORMAT)
        || mpg123_framedata(handle, &header, &body, &bodyBytes) != MPG123_OK) {
        mpg123_close(handle);
        fOpen = false;
        return false;
    }
    frame->offset = fBegin + mpg123_framepos(handle);
    for (int i = 0; i < 4; i++)
        frame->header[i] = static_cast<uint8_t>(header >> (24 - 8 * i));
    frame->length = 4 + bodyBytes;
    return true;
}

ssize_t Mpg123FrameWalk::ReadBuffered(void* buffer, size_t size)
{
    uint8_t* out = static_cast<uint8_t*>(buffer);
    size_t done = 0;
    while (done < size) {
        off_t inBuffer = fPosition - fBufferStart;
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

off_t Mpg123FrameWalk::SeekTo(off_t offset, int whence)
{
    off_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? fPosition : fEnd - fBegin;
    if (whence != SEEK_SET && whence != SEEK_CUR && whence != SEEK_END)
        return -1;
    if (offset < -base || offset > INT64_MAX - base)
        return -1;
    fPosition = base + offset;
    return fPosition;
}
