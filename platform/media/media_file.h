// The media framework's view of a file, for MPEG audio only: a media file
// made over an open BFile has one track of encoded audio when the file
// holds an MPEG audio stream (mpeg_stream.h), and none otherwise.
#pragma once

#include <cstdint>

#include "platform/mpeg/mpeg_stream.h"
#include "platform/storage/file.h"
#include "platform/support/status.h"

typedef int64_t bigtime_t;  // microseconds

enum media_type : int32_t {
    B_MEDIA_UNKNOWN_TYPE = 0,
    B_MEDIA_ENCODED_AUDIO = 10,
};

struct media_raw_audio_format {
    float frame_rate = 0.0f;  // frames per second of the decoded audio, Hz
};

struct media_encoded_audio_format {
    media_raw_audio_format output;  // what the audio decodes to
    float bit_rate = 0.0f;          // bit/s of the encoded stream
};

// A description of a track's data; made empty, of unknown type.
struct media_format {
    media_type type = B_MEDIA_UNKNOWN_TYPE;
    struct {
        media_encoded_audio_format encoded_audio;  // for B_MEDIA_ENCODED_AUDIO
    } u;
};

class BMediaTrack {
public:
    // Fills `format` as encoded audio with the stream's bit rate and sample
    // rate; always B_OK.
    status_t EncodedFormat(media_format* format) const;
    // The playing time in microseconds.
    bigtime_t Duration() const;

private:
    friend class BMediaFile;
    BMediaTrack() = default;

    mpeg_stream_facts fFacts{};
};

class BMediaFile {
public:
    // Analyses `source`, which must stay open while this object lives; the
    // file's position is not used or moved.
    explicit BMediaFile(BFile* source);
    ~BMediaFile();
    BMediaFile(const BMediaFile&) = delete;
    BMediaFile& operator=(const BMediaFile&) = delete;

    // B_OK when the file holds MPEG audio (isMpegAudio), else an error.
    status_t InitCheck() const;
    // 1 when InitCheck gives B_OK, else 0.
    int32_t CountTracks() const;
    // A track lent until ReleaseTrack, or null for an index that is not
    // below CountTracks. The track lives in the media file: every lending
    // gives the same one, which goes with the media file.
    BMediaTrack* TrackAt(int32_t index);
    // Gives back one lending of the track; an error for any other pointer
    // and for a track given back as often as it was lent.
    status_t ReleaseTrack(BMediaTrack* track);

private:
    BMediaTrack fTrack;  // held in place: the analysis runs for every file
    status_t fStatus;
    int32_t fLendings = 0;
};
