// A media file of one encoded-audio track, measured once when it is made.
#include "platform/media/media_file.h"

#include <cerrno>

// The whole format is reset first, so nothing the caller had in it survives.
status_t BMediaTrack::EncodedFormat(media_format* format) const
{
    *format = media_format{};
    format->type = B_MEDIA_ENCODED_AUDIO;
    format->u.encoded_audio.bit_rate = static_cast<float>(fFacts.bitRate);
    format->u.encoded_audio.output.frame_rate = static_cast<float>(fFacts.sampleRate);
    return B_OK;
}

bigtime_t BMediaTrack::Duration() const
{
    return fFacts.duration;
}

BMediaFile::BMediaFile(BFile* source)
{
    // The one analysis settles everything: whatever made it fail, the status becomes ENOTSUP, and
    // CountTracks and TrackAt follow from that status.
    fStatus = measureMpegStream(*source, &fTrack.fFacts) ? B_OK : statusFromErrno(ENOTSUP);
}

BMediaFile::~BMediaFile() = default;

status_t BMediaFile::InitCheck() const
{
    return fStatus;
}

int32_t BMediaFile::CountTracks() const
{
    return fStatus == B_OK ? 1 : 0;
}

BMediaTrack* BMediaFile::TrackAt(int32_t index)
{
    if (index < 0 || index >= CountTracks())
        return nullptr;
    // Counts lendings, not tracks; ReleaseTrack takes one off for each pointer given back.
    fLendings++;
    return &fTrack;
}

status_t BMediaFile::ReleaseTrack(BMediaTrack* track)
{
    // The comparison also refuses null, and the check for zero keeps the count from going
    // negative.
    if (track != &fTrack || fLendings == 0)
        return statusFromErrno(EINVAL);
    fLendings--;
    return B_OK;
}
