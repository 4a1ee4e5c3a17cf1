// The media file: one encoded-audio track for MPEG audio, none otherwise.
#include "platform/media/media_file.h"

#include <gtest/gtest.h>

#include "testing/mpeg_frames.h"
#include "testing/open_file.h"
#include "testing/stream_fixtures.h"
#include "testing/temp_dir.h"

namespace {

// Members are destroyed in reverse order, so fFile goes before the folder that holds its file.
class MediaFileTest : public testing::Test {
protected:
    MediaFileTest()
        : fDir("media-file")
    {
    }

    BFile& open(const std::string& bytes)
    {
        // EXPECT rather than ASSERT, since a fatal assertion returns without a value and this
        // function must return a reference.
        EXPECT_TRUE(writeAndOpen(fDir.file("file.mp3"), bytes, &fFile));
        return fFile;
    }

    TempDir fDir;
    BFile fFile;
};

}  // namespace

TEST_F(MediaFileTest, AudioFileHasOneEncodedAudioTrack)
{
    BFile& file = open(mpegFrames(FrameSpec{}, 1000));
    BMediaFile mediaFile(&file);
    ASSERT_EQ(mediaFile.InitCheck(), B_OK);
    ASSERT_EQ(mediaFile.CountTracks(), 1);
    EXPECT_EQ(mediaFile.TrackAt(1), nullptr);
    EXPECT_EQ(mediaFile.TrackAt(-1), nullptr);

    BMediaTrack* track = mediaFile.TrackAt(0);
    ASSERT_NE(track, nullptr);
    media_format format;
    EXPECT_EQ(format.type, B_MEDIA_UNKNOWN_TYPE);
    ASSERT_EQ(track->EncodedFormat(&format), B_OK);
    EXPECT_EQ(format.type, B_MEDIA_ENCODED_AUDIO);
    EXPECT_EQ(static_cast<int>(format.type), 10);
    // Exact comparison works here: a float holds whole numbers up to 2^24 without rounding.
    EXPECT_EQ(format.u.encoded_audio.bit_rate, 128000.0f);
    EXPECT_EQ(format.u.encoded_audio.output.frame_rate, 44100.0f);
    // 1000 frames of 1152 samples at 44100 Hz come to 26122448 microseconds, rounded down. The
    // product, 1.152 * 10^12, needs 64 bits, and dividing before multiplying would lose precision.
    EXPECT_EQ(track->Duration(), int64_t{1000} * 1152 * 1000000 / 44100);
    EXPECT_EQ(mediaFile.ReleaseTrack(track), B_OK);
    // The single lending is already back, so the count is zero and the same pointer is now
    // refused.
    EXPECT_NE(mediaFile.ReleaseTrack(track), B_OK);
    EXPECT_NE(mediaFile.ReleaseTrack(nullptr), B_OK);

    // Each lending is given back once; one that is not goes with the
    // media file.
    BMediaTrack* first = mediaFile.TrackAt(0);
    // Both lendings give the same pointer, so only the count separates them: two releases succeed
    // and the third fails.
    BMediaTrack* second = mediaFile.TrackAt(0);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->Duration(), first->Duration());
    EXPECT_EQ(mediaFile.ReleaseTrack(first), B_OK);
    EXPECT_EQ(mediaFile.ReleaseTrack(second), B_OK);
    EXPECT_NE(mediaFile.ReleaseTrack(second), B_OK);
    // A count back at zero does not retire the track; it can be lent again.
    EXPECT_NE(mediaFile.TrackAt(0), nullptr);
}

TEST_F(MediaFileTest, OtherFilesHaveNoTracks)
{
    BFile& file = open(randomBytes(50000, 11));
    // Construction over a file without audio still gives a usable object, whose status leaves no
    // index for TrackAt to accept.
    BMediaFile mediaFile(&file);
    EXPECT_NE(mediaFile.InitCheck(), B_OK);
    EXPECT_EQ(mediaFile.CountTracks(), 0);
    EXPECT_EQ(mediaFile.TrackAt(0), nullptr);
}
