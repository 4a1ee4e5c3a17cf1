// The stream facts that reach the record from the media file.
#include "tags/stream_info.h"

#include <gtest/gtest.h>

#include "testing/mpeg_frames.h"
#include "testing/open_file.h"
#include "testing/stream_fixtures.h"
#include "testing/temp_dir.h"

namespace {

class StreamInfoTest : public testing::Test {
protected:
    StreamInfoTest()
        : fDir("stream-info")
    {
    }

    // Writes `bytes` to the fixture's file and opens it. The reference is to fFile, so a second
    // call in a test would replace what the first one opened. EXPECT is used because ASSERT works
    // only in functions that return void.
    BFile& open(const std::string& bytes)
    {
        EXPECT_TRUE(writeAndOpen(fDir.file("song.mp3"), bytes, &fFile));
        return fFile;
    }

    // Members are destroyed in reverse order, so fFile goes before the directory that holds its
    // file.
    TempDir fDir;
    BFile fFile;
    audio_attrs fAttrs;
};

}  // namespace

TEST_F(StreamInfoTest, StoresBitRateLengthAndFrameRateOnly)
{
    BFile& file = open(mpegFrames(FrameSpec{MpegVersion::Mpeg1, 3, 192, 48000, false}, 1500));
    fAttrs.title = "kept";
    fAttrs.year = 1999;
    // Starting away from zero makes the position check at the end meaningful.
    file.Seek(500, SEEK_SET);
    retrieveStreamInfo(file, fAttrs);
    EXPECT_EQ(fAttrs.bitrate, 192);
    // 1500 frames of 1152 samples at 48000 Hz are 36,000,000 us.
    EXPECT_EQ(fAttrs.length, int64_t{1500} * 1152 * 1000000 / 48000);
    EXPECT_EQ(fAttrs.framerate, 48000.0f);
    EXPECT_EQ(fAttrs.title, "kept");
    EXPECT_EQ(fAttrs.year, 1999);
    EXPECT_EQ(file.Position(), 0);
}

TEST_F(StreamInfoTest, BitRateIsTruncatedToWholeKilobits)
{
    // 417- and 626-byte frames in turn average 159.706 kbit/s.
    BFile& file = open(variableFrames(FrameSpec{}, {128, 192}, 1000));
    retrieveStreamInfo(file, fAttrs);
    EXPECT_EQ(fAttrs.bitrate, 159);
}

TEST_F(StreamInfoTest, FileWithoutAudioLeavesTheRecordAlone)
{
    BFile& file = open(randomBytes(30000, 12));
    // A value other than the default tells a field left alone from one reset to zero.
    fAttrs.bitrate = 7;
    retrieveStreamInfo(file, fAttrs);
    EXPECT_EQ(fAttrs.bitrate, 7);
    EXPECT_EQ(fAttrs.length, 0);
    EXPECT_EQ(fAttrs.framerate, 0.0f);
}
