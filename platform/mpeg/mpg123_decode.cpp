// A handle of its own per call, configured for playing: quiet, with or
// without gapless trimming, and searching junk to the end of the range,
// as a player that reads the whole stream does.
#include "platform/mpeg/mpg123_decode.h"

#include <mpg123.h>

#include <vector>

#include "platform/mpeg/mpg123_reader.h"

namespace {

mpg123_handle* playingHandle(bool gapless)
{
    mpg123_init();
    mpg123_handle* handle = mpg123_new(nullptr, nullptr);
    if (handle == nullptr)
        return nullptr;
    bool configured =
        mpg123_param(handle, gapless ? MPG123_ADD_FLAGS : MPG123_REMOVE_FLAGS, MPG123_GAPLESS, 0)
            == MPG123_OK
        && mpg123_param(handle, MPG123_ADD_FLAGS, MPG123_QUIET, 0) == MPG123_OK
        && mpg123_param(handle, MPG123_RESYNC_LIMIT, -1, 0) == MPG123_OK
        && mpg123_replace_reader_handle(handle, readMpg123Reader, seekMpg123Reader, nullptr)
               == MPG123_OK;
    if (!configured) {
        mpg123_delete(handle);
        return nullptr;
    }
    return handle;
}

// Reads the format, then decodes to the end. A joined file changes the
// format: each read is of the format announced before it, and the rate
// kept is the last one. A format of no known sample size ends the count.
void play(mpg123_handle* handle, decoded_stream* decoded)
{
    int channels = 0;
    int encoding = 0;
    if (mpg123_getformat(handle, &decoded->sampleRate, &channels, &encoding) != MPG123_OK)
        return;
    std::vector<unsigned char> buffer(1 << 16);
    decoded->samples = 0;
    int result;
    do {
        size_t done = 0;
        result = mpg123_read(handle, buffer.data(), buffer.size(), &done);
        size_t frameBytes = static_cast<size_t>(mpg123_encsize(encoding) * channels);
        if (frameBytes == 0)
            return;
        decoded->samples += static_cast<int64_t>(done / frameBytes);
        if (result == MPG123_NEW_FORMAT)
            mpg123_getformat(handle, &decoded->sampleRate, &channels, &encoding);
    } while (result == MPG123_OK || result == MPG123_NEW_FORMAT);
}

}  // namespace

decoded_stream decodeMpegStream(const BFile& file, off_t begin, off_t end, bool gapless)
{
    decoded_stream decoded;
    mpg123_handle* handle = playingHandle(gapless);
    if (handle == nullptr)
        return decoded;
    Mpg123Reader reader(file, begin, end);
    if (mpg123_open_handle(handle, &reader) == MPG123_OK) {
        play(handle, &decoded);
        mpg123_close(handle);
    }
    mpg123_delete(handle);
    return decoded;
}
