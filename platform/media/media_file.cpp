// A media file of one encoded-audio track, measured once when it is made.
#include "platform/media/media_file.h"

#include <cerrno>

BMediaTrack::BMediaTrack(const mpeg_stream_facts& facts)
    : fFacts(facts)
{
}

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
    fStatus = measureMpegStream(*source, &fFacts) ? B_OK : statusFromErrno(ENOTSUP);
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
    fLentTracks.push_back(std::unique_ptr<BMediaTrack>(new BMediaTrack(fFacts)));
    return fLentTracks.back().get();
}

status_t BMediaFile::ReleaseTrack(BMediaTrack* track)
{
    for (auto it = fLentTracks.begin(); it != fLentTracks.end(); ++it) {
        if (it->get() == track) {
            fLentTracks.erase(it);
            return B_OK;
        }
    }
    return statusFromErrno(EINVAL);
}
