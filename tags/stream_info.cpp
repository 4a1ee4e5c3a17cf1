// The stream facts come from the media file's encoded-audio tracks; every
// such track overwrites them, so the last one wins.
#include "tags/stream_info.h"

#include "platform/media/media_file.h"

void retrieveStreamInfo(BFile& file, audio_attrs& attrs)
{
    // The media file reads by offset and neither uses nor moves the
    // position (media_file.h), so this seek changes nothing it reads. It
    // stays first in the order of the calls, for a media framework that
    // reads from the position, and leaves the file at its start, as the
    // header promises.
    file.Seek(0, SEEK_SET);
    BMediaFile mediaFile(&file);
    if (mediaFile.InitCheck() != B_OK)
        return;
    int32_t count = mediaFile.CountTracks();
    for (int32_t index = 0; index < count; index++) {
        BMediaTrack* track = mediaFile.TrackAt(index);
        if (track == nullptr)
            continue;
        media_format format;
        if (track->EncodedFormat(&format) == B_OK && format.type == B_MEDIA_ENCODED_AUDIO) {
            attrs.bitrate = static_cast<int32_t>(format.u.encoded_audio.bit_rate / 1000.0);
            attrs.length = track->Duration();
            attrs.framerate = format.u.encoded_audio.output.frame_rate;
        }
        mediaFile.ReleaseTrack(track);
    }
}
