// Fuzzes the media file and the MPEG stream analysis below it: the byte
// parsers on the input as it is, and recognition and the media file over
// a file that holds it, which must agree on every input.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/media/media_file.h"
#include "platform/mpeg/mpeg_frame.h"
#include "platform/mpeg/mpeg_stream.h"
#include "platform/mpeg/tag_extents.h"
#include "testing/temp_dir.h"

namespace {

void parseBytes(const uint8_t* data, size_t size)
{
    mpeg_frame frame;
    frame_run run;
    isFrameRun(data, size, 5, size % 2 == 0, nullptr, &run);
    findFrameRun(data, size, size, 4, true, nullptr, &run);
    isRunToEnd(data, size, size % 2 == 0, nullptr, &run);
    trailerLength(data, size);
    if (parseFrameHeader(data, size, &frame)) {
        info_frame info;
        size_t frameBytes = std::min(size, static_cast<size_t>(frame.length));
        parseXingFrame(data, frameBytes, frame, &info);
        parseVbriFrame(data, frameBytes, frame, &info);
        findFrameRun(data, size, size, 4, false, &frame, &run);
        findRunToEnd(data, size, 2, frame, &run);
        mpeg_frame next;
        if (size > 4)
            parseStreamFrame(data + size - 4, 4, frame, &next);
    }
}

void analyseFile(const std::string& path)
{
    BEntry entry(path.c_str());
    BFile file;
    if (file.SetTo(&entry, B_READ_ONLY) != B_OK)
        abort();
    bool recognised = isMpegAudio(file);
    BMediaFile mediaFile(&file);
    if (recognised != (mediaFile.InitCheck() == B_OK))
        abort();
    if (BMediaTrack* track = mediaFile.TrackAt(0)) {
        media_format format;
        track->EncodedFormat(&format);
        if (track->Duration() < 0 || !(format.u.encoded_audio.bit_rate >= 0.0f))
            abort();
        mediaFile.ReleaseTrack(track);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static TempDir dir("media-file-fuzz");
    static const std::string path = dir.file("input.mp3");
    parseBytes(data, size);
    writeFile(path, std::string(reinterpret_cast<const char*>(data), size));
    analyseFile(path);
    return 0;
}
