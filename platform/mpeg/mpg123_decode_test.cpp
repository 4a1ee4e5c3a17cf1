// What libmpg123 plays of part of a file.
#include "platform/mpeg/mpg123_decode.h"

#include <string>

#include <gtest/gtest.h>

#include "testing/mpeg_frames.h"
#include "testing/open_file.h"
#include "testing/stream_fixtures.h"
#include "testing/temp_dir.h"

namespace {

class Mpg123DecodeTest : public testing::Test {
protected:
    Mpg123DecodeTest()
        : fDir("mpg123-decode")
    {
    }

    TempDir fDir;
};

}  // namespace

TEST_F(Mpg123DecodeTest, PlaysEveryFrameOfTheRange)
{
    const int kFrames = 20;
    std::string frames = mpegFrames(FrameSpec{}, kFrames);
    // Junk on both sides means that the count below holds only if decoding keeps to the given
    // range.
    std::string junk = noiseWithoutSync(3000, 1);
    BFile file;
    ASSERT_TRUE(writeAndOpen(fDir.file("framed.mp3"), junk + frames + junk, &file));
    off_t begin = static_cast<off_t>(junk.size());
    decoded_stream played =
        decodeMpegStream(file, begin, begin + static_cast<off_t>(frames.size()), false);
    // 20 frames of 1152 samples make 23040, counted per channel because play() divides the bytes
    // by sample size times channels; gapless is off, so no trimming lowers it.
    EXPECT_EQ(played.samples, kFrames * 1152);
    EXPECT_EQ(played.sampleRate, 44100);

    // Half of the range holds half of the frames.
    played = decodeMpegStream(file, begin, begin + static_cast<off_t>(frames.size() / 2), false);
    // The other ten frames still follow in the file, so 11520 shows that reading stops at the end
    // given.
    EXPECT_EQ(played.samples, kFrames / 2 * 1152);
}

TEST_F(Mpg123DecodeTest, WhatHoldsNoStreamPlaysNothing)
{
    BFile file;
    ASSERT_TRUE(writeAndOpen(fDir.file("noise.bin"), noiseWithoutSync(20000, 2), &file));
    // The result is -1, not 0, because play() zeroes the count only once a format is found.
    EXPECT_EQ(decodeMpegStream(file, 0, 20000, false).samples, -1);
    EXPECT_EQ(decodeMpegStream(file, 0, 0, true).samples, -1);
    // A range that ends before it begins is empty.
    EXPECT_EQ(decodeMpegStream(file, 100, 10, true).samples, -1);
}
