// libmpg123 reads through the walk's Mpg123Reader. Each thread makes one
// handle and reuses it for every file: handles share nothing, so threads
// walk files at the same time.
#include "platform/mpeg/mpg123_frames.h"

#include <mpg123.h>

#include <cstdint>

namespace {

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
        && mpg123_replace_reader_handle(handle, readMpg123Reader, seekMpg123Reader, nullptr)
               == MPG123_OK;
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
    : fReader(file, begin, end)
{
    mpg123_handle* handle = threadHandle();
    fOpen = handle != nullptr && mpg123_open_handle(handle, &fReader) == MPG123_OK;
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
    frame->offset = fReader.Begin() + mpg123_framepos(handle);
    for (int i = 0; i < 4; i++)
        frame->header[i] = static_cast<uint8_t>(header >> (24 - 8 * i));
    frame->length = 4 + bodyBytes;
    return true;
}
