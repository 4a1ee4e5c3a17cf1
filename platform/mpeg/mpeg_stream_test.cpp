// Recognition and measurement of MPEG audio streams built frame by frame,
// and refusal of what only looks like them.
#include "platform/mpeg/mpeg_stream.h"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "testing/mpeg_frames.h"
#include "testing/open_file.h"
#include "testing/stream_fixtures.h"
#include "testing/temp_dir.h"

namespace {

// Feeds whole files, built in memory, to both public functions and holds their answers against
// each other. The tests vary what lies before, inside and behind a run of frames, so that each
// source of the length, and each reason to refuse a file, is reached through isMpegAudio and
// measureMpegStream alone.
class MpegStreamTest : public testing::Test {
protected:
    MpegStreamTest()
        : fDir("mpeg-stream")
    {
    }

    // The facts of a file holding `bytes`, or nothing when it is not
    // recognised; recognition and measurement must agree.
    std::optional<mpeg_stream_facts> measure(const std::string& bytes)
    {
        BFile file;
        // A fatal ASSERT cannot stand here: it returns without a value, which a function returning
        // an optional does not allow. The counter in the name gives each call in a test its own
        // file.
        EXPECT_TRUE(
            writeAndOpen(fDir.file("stream" + std::to_string(fFiles++) + ".mp3"), bytes, &file));
        // Recognition runs first on the same open file, so measurement also shows that it can
        // start again from there.
        bool recognised = isMpegAudio(file);
        mpeg_stream_facts facts{};
        bool measured = measureMpegStream(file, &facts);
        EXPECT_EQ(recognised, measured);
        if (!measured)
            return std::nullopt;
        return facts;
    }

    TempDir fDir;
    // GoogleTest builds a new fixture object for each test, so the count restarts at 0 with each.
    int fFiles = 0;
};

// Multiplies before it divides and truncates, which gives the same whole microseconds as the split
// sum in mpeg_stream.cpp: 1152 samples at 44100 Hz are 26122. The product stays within 64 bits up
// to some 9.2 million million samples.
int64_t microseconds(int64_t samples, int sampleRate)
{
    return samples * 1000000 / sampleRate;
}

// The rate expected when a stream is not constant. `bytes` must include a header frame and a frame
// cut short at the end, while `samples` are those before the encoder gap is taken off. One frame
// of 417 bytes gives 417 * 8 * 44100 / 1152 = 127706.25 bit/s, which is why constant streams are
// compared with the nominal rate instead.
double averageBitRate(size_t bytes, int64_t samples, int sampleRate)
{
    return static_cast<double>(bytes) * 8 * sampleRate / static_cast<double>(samples);
}

// The Info header that lame writes before a constant-rate stream: its
// frame and byte counts, its encoder delay of 576 samples and `padding`.
XingFields lameInfo(uint32_t frames, size_t bytes, int padding)
{
    XingFields fields;
    fields.info = true;
    // The two counts have different bases: `frames` leaves the header frame out, as
    // headerFrameAgrees compares it with the audio frames, while `bytes` includes it, as the
    // stream is measured from the header frame on.
    fields.frames = frames;
    fields.bytes = static_cast<uint32_t>(bytes);
    fields.encoderDelay = 576;
    fields.encoderPadding = padding;
    return fields;
}

// A frame holds 1152 samples in 144 * 128000 / 44100 = 417.96 bytes on average, so it is 417 bytes
// long, or 418 when padded. The 417 in the tests below is the length of a header frame of this
// format.
const FrameSpec kCd{MpegVersion::Mpeg1, 3, 128, 44100, false};
// Six different rates: a run that mixes them is not constant, so its length cannot be taken from
// the stream size.
const std::vector<int> kVariableRates = {128, 160, 96, 192, 256, 112};

}  // namespace

// Even the shortest frames here, 72 bytes at 8 kbit/s, make 50400 bytes, more than the first read
// of 4096, so no stream is seen whole and each is measured from its size after the probes. The
// 1440-byte frames of MPEG 2 Layer II start their fourth frame behind that first read, which makes
// startsStreamAt read a longer window.
TEST_F(MpegStreamTest, ConstantRateStreamsOfEveryVersionAndLayer)
{
    const FrameSpec specs[] = {
        kCd,
        {MpegVersion::Mpeg1, 3, 320, 48000, false},
        {MpegVersion::Mpeg1, 3, 32, 32000, true},
        {MpegVersion::Mpeg1, 2, 192, 48000, false},
        {MpegVersion::Mpeg1, 1, 384, 32000, false},
        {MpegVersion::Mpeg2, 3, 64, 22050, true},
        {MpegVersion::Mpeg2, 2, 160, 16000, false},
        {MpegVersion::Mpeg2, 1, 256, 24000, false},
        {MpegVersion::Mpeg25, 3, 8, 8000, true},
        {MpegVersion::Mpeg25, 3, 64, 12000, false},
    };
    for (const FrameSpec& frameSpec : specs) {
        SCOPED_TRACE(testing::Message() << "layer " << frameSpec.layer << ", " << frameSpec.bitrateKbps
                                        << " kbit/s, " << frameSpec.sampleRate << " Hz");
        const int frames = 700;
        auto facts = measure(mpegFrames(frameSpec, frames));
        ASSERT_TRUE(facts);
        EXPECT_EQ(facts->duration,
                  microseconds(int64_t{frames} * samplesPerFrame(frameSpec), frameSpec.sampleRate));
        // An exact comparison holds because a constant stream reports the rate of its first frame,
        // not an average of its bytes.
        EXPECT_EQ(facts->bitRate, frameSpec.bitrateKbps * 1000.0);
        EXPECT_EQ(facts->sampleRate, frameSpec.sampleRate);
    }
}

TEST_F(MpegStreamTest, StreamOfAnEncoderThatNeverPadsIsMeasuredByItsFrameLength)
{
    // Five minutes of 417-byte frames fall 0.23% short of the nominal
    // average of 417.96 bytes: 26 frames, or 0.7 s, if it were assumed.
    const int count = 13000;
    // Copies of one unpadded frame put both probes a multiple of 417 bytes from the first frame
    // and show them no padding, which is what sets neverPadded.
    std::string frame = mpegFrames(kCd, 1);
    ASSERT_EQ(frame.size(), 417u);
    std::string frames;
    for (int i = 0; i < count; i++)
        frames += frame;
    // The 300 bytes are a last frame cut short. The stream then has 13000 * 417 + 300 = 5421300
    // bytes, and the whole division by 417 gives 13000 and drops the rest.
    auto facts = measure(frames + frame.substr(0, 300));
    ASSERT_TRUE(facts);
    EXPECT_EQ(facts->duration, microseconds(int64_t{count} * 1152, 44100));
    EXPECT_EQ(facts->bitRate, 128000.0);
}

TEST_F(MpegStreamTest, FrameCutShortAtTheEndIsNotPlayed)
{
    std::string frames = mpegFrames(kCd, 500);
    auto facts = measure(frames.substr(0, frames.size() - 100));
    ASSERT_TRUE(facts);
    // The 500 frames take about 208979 bytes; less 100, and with one byte of slack, they hold
    // 499.76 average frames, which tallyFromStreamSize rounds down to 499.
    EXPECT_EQ(facts->duration, microseconds(499 * 1152, 44100));
}

TEST_F(MpegStreamTest, VariableRateWithoutHeaderIsCountedFrameByFrame)
{
    const int count = 900;
    std::string frames = variableFrames(kCd, kVariableRates, count);
    auto facts = measure(frames);
    ASSERT_TRUE(facts);
    EXPECT_EQ(facts->duration, microseconds(count * 1152, 44100));
    // The last frame ends where the file does, so the bytes tallied while counting are the whole
    // file.
    EXPECT_DOUBLE_EQ(facts->bitRate, averageBitRate(frames.size(), count * 1152, 44100));
}

TEST_F(MpegStreamTest, ConstantStartDoesNotHideLaterRateChanges)
{
    // The first five frames and the probe at one third see only 128 kbit/s; the probe at two
    // thirds lands among the mixed rates and turns the measurement over to a count. The six rates
    // average 157.3 kbit/s, so with half the frames at 128 the whole lies near 143, between the
    // bounds below.
    std::string frames = mpegFrames(kCd, 400) + variableFrames(kCd, kVariableRates, 400);
    auto facts = measure(frames);
    ASSERT_TRUE(facts);
    EXPECT_EQ(facts->duration, microseconds(800 * 1152, 44100));
    EXPECT_LT(facts->bitRate, 170000.0);
    EXPECT_GT(facts->bitRate, 128000.0);
}

TEST_F(MpegStreamTest, JunkInMidStreamIsResyncedOver)
{
    // Both probes land in audio, one on either side of the junk, so the stream is recognised and
    // then counted. Only the duration is checked: the 3000 bytes lie between the first frame and
    // the last, and would enter an average bit rate.
    std::string frames = variableFrames(kCd, kVariableRates, 300) + randomBytes(3000, 7)
                         + variableFrames(kCd, kVariableRates, 300);
    auto facts = measure(frames);
    ASSERT_TRUE(facts);
    EXPECT_EQ(facts->duration, microseconds(600 * 1152, 44100));
}

TEST_F(MpegStreamTest, AgreeingXingHeaderGivesTheLengthLessTheEncoderGap)
{
    const int count = 800;
    std::string audio = variableFrames(kCd, kVariableRates, count);
    XingFields fields;
    fields.encoderDelay = 576;
    fields.encoderPadding = 1224;
    // A frame count the stream does not have shows that the header, not
    // a count, gave the length.
    fields.frames = count + 40;
    // The byte count includes the 417 bytes of the header frame; it matches the file exactly, so
    // the header is believed.
    fields.bytes = static_cast<uint32_t>(audio.size() + 417);
    std::string header = xingFrame(kCd, fields);
    ASSERT_EQ(header.size(), 417u);
    auto facts = measure(header + audio);
    ASSERT_TRUE(facts);
    // The header's 840 frames are the count that encoderGap compares with itself, so the padding
    // comes off as well as the delay: 576 + 1224 = 1800 samples.
    int64_t samples = int64_t{count + 40} * 1152;
    EXPECT_EQ(facts->duration, microseconds(samples - 1800, 44100));
    EXPECT_DOUBLE_EQ(facts->bitRate, averageBitRate(header.size() + audio.size(), samples, 44100));
}

TEST_F(MpegStreamTest, ByteCountWithinOnePercentAgrees)
{
    const int count = 1000;
    std::string audio = variableFrames(kCd, kVariableRates, count);
    size_t stream = audio.size() + 417;
    // Counts 0.9% below and above the true size: countsBytes takes the absolute difference, so
    // both sides of the limit must pass.
    for (double factor : {0.991, 1.009}) {
        XingFields fields;
        // One frame more than the audio has: 1001 frames in the result show that the header was
        // believed, where a count would give 1000.
        fields.frames = count + 1;
        fields.bytes = static_cast<uint32_t>(static_cast<double>(stream) * factor);
        auto facts = measure(xingFrame(kCd, fields) + audio);
        ASSERT_TRUE(facts);
        EXPECT_EQ(facts->duration, microseconds((count + 1) * 1152, 44100)) << factor;
    }
}

TEST_F(MpegStreamTest, HeaderThatDisagreesIsOverruledByACount)
{
    const int count = 600;
    std::string audio = variableFrames(kCd, kVariableRates, count);
    struct Case {
        const char* name;
        // A missing value leaves the count out of the header frame, and headerFrameAgrees then
        // refuses the header however well the other count fits.
        std::optional<uint32_t> frames;
        std::optional<uint32_t> bytes;
        int64_t gap;   // what is trimmed of the counted samples
    };
    // Each header fails headerFrameAgrees in its own way, and the 600 frames are counted. The gap
    // then depends on the header's frame count: 1200 lies beyond the 600 counted, so only the
    // delay comes off, while 300, 1, 600 or none is reached and the padding comes off too. The
    // forged count of 1 has a matching byte count and fails only because a single frame cannot
    // hold that many bytes.
    const Case cases[] = {
        // Truncated: the padding was lost with the end.
        {"truncated", count * 2, static_cast<uint32_t>(audio.size() * 2), 576},
        // Extended: the encoder's end lies inside the stream.
        {"extended", count / 2, static_cast<uint32_t>(audio.size() / 2), 576 + 1224},
        {"forged frame count", 1, static_cast<uint32_t>(audio.size() + 417), 576 + 1224},
        {"no byte count", count, std::nullopt, 576 + 1224},
        {"no frame count", std::nullopt, static_cast<uint32_t>(audio.size() + 417), 576 + 1224},
    };
    for (const Case& c : cases) {
        XingFields fields;
        fields.frames = c.frames;
        fields.bytes = c.bytes;
        fields.encoderDelay = 576;
        fields.encoderPadding = 1224;
        auto facts = measure(xingFrame(kCd, fields) + audio);
        ASSERT_TRUE(facts) << c.name;
        EXPECT_EQ(facts->duration, microseconds(count * 1152 - c.gap, 44100)) << c.name;
        // The average divides by the samples of all 600 frames: the encoder gap shortens the
        // duration, not the bit rate.
        EXPECT_DOUBLE_EQ(facts->bitRate, averageBitRate(417 + audio.size(), count * 1152, 44100))
            << c.name;
    }
}

TEST_F(MpegStreamTest, InfoHeaderOfAConstantStreamGivesTheNominalRate)
{
    const int count = 700;
    std::string audio = mpegFrames(kCd, count);
    XingFields fields;
    fields.info = true;
    fields.frames = count;
    fields.bytes = static_cast<uint32_t>(audio.size() + 417);
    fields.encoderDelay = 576;
    fields.encoderPadding = 600;
    auto facts = measure(xingFrame(kCd, fields) + audio);
    ASSERT_TRUE(facts);
    EXPECT_EQ(facts->bitRate, 128000.0);
    EXPECT_EQ(facts->duration, microseconds(count * 1152 - 1176, 44100));

    // Cut short, it is counted, and still constant.
    std::string cut = (xingFrame(kCd, fields) + audio).substr(0, 417 * 300);
    facts = measure(cut);
    ASSERT_TRUE(facts);
    EXPECT_EQ(facts->bitRate, 128000.0);
    // Of the 417 * 300 = 125100 bytes, 124683 lie behind the header frame: 298 whole frames of
    // 417.96 bytes on average and part of another. As 298 is short of the 700 that the header
    // counts, the padding stays in and only the delay of 576 comes off.
    EXPECT_EQ(facts->duration, microseconds(298 * 1152 - 576, 44100));
}

TEST_F(MpegStreamTest, HeaderFrameAtItsOwnRateLeavesTheStreamsRate)
{
    // Encoders may write the header frame at a rate of its own: the rate
    // is that of the audio behind it, which is constant.
    FrameSpec audioSpec = kCd;
    audioSpec.bitrateKbps = 192;
    const int count = 600;
    std::string audio = mpegFrames(audioSpec, count);
    // The header frame is at 128 kbit/s. findAudioAfterHeader moves the layout's head on to the
    // frames behind it, so that the rate reported, and the test for a constant one, rest on frames
    // of 192 kbit/s.
    std::string header = xingFrame(kCd, lameInfo(count, audio.size() + 417, 600));
    auto facts = measure(header + audio);
    ASSERT_TRUE(facts);
    EXPECT_EQ(facts->bitRate, 192000.0);
    EXPECT_EQ(facts->duration, microseconds(count * 1152 - 1176, 44100));
}

TEST_F(MpegStreamTest, VbriHeaderGivesTheLength)
{
    FrameSpec frameSpec{MpegVersion::Mpeg1, 3, 160, 48000, false};
    const int count = 500;
    std::string audio = variableFrames(frameSpec, kVariableRates, count);
    // At 160 kbit/s and 48000 Hz this is 144 * 160000 / 48000 = 480 bytes. They belong in the byte
    // count, which is compared with the stream from the header frame on.
    size_t headerBytes = static_cast<size_t>(frameLength(frameSpec, false));
    std::string header = vbriFrame(frameSpec, static_cast<uint32_t>(audio.size() + headerBytes), count);
    auto facts = measure(header + audio);
    ASSERT_TRUE(facts);
    EXPECT_EQ(facts->duration, microseconds(count * 1152, 48000));
    EXPECT_DOUBLE_EQ(facts->bitRate,
                     averageBitRate(header.size() + audio.size(), count * 1152, 48000));
    EXPECT_EQ(facts->sampleRate, 48000);
}

TEST_F(MpegStreamTest, WhatSurroundsTheAudioIsNotAudio)
{
    // Constant-rate streams are measured from their size, so every byte
    // that is wrongly taken for audio would lengthen them.
    const int count = 400;
    std::string audio = mpegFrames(kCd, count);
    struct Case {
        const char* name;
        std::string before;
        std::string after;
    };
    // The cases before the audio move its start past the first read of 4096 bytes (most tags), or
    // leave it to the search of libmpg123 (junk and zeros). Those behind it make audioEnd peel one
    // trailer at a time: the long ones reach beyond the 512 bytes that it reads first, and in the
    // stacked case each trailer shows only once the one behind it is gone.
    const Case cases[] = {
        {"ID3v2 of 20 KB", paddingID3v2Tag(20000), ""},
        {"ID3v2 of 300 KB", paddingID3v2Tag(300000), ""},
        {"junk", randomBytes(3000, 1), ""},
        {"ID3v2 and junk", paddingID3v2Tag(5000) + randomBytes(20000, 2), ""},
        {"padding beyond the ID3v2 size", paddingID3v2Tag(3000) + std::string(1500, '\0'), ""},
        {"ID3v1", "", id3v1Tag()},
        {"APEv2", "", apeTag(30000, true)},
        {"APEv2, footer only", "", apeTag(3000, false)},
        {"Lyrics3 v2", "", lyrics3v2Tag(std::string(9000, 'w'))},
        {"Lyrics3 v1 and ID3v1", "", lyrics3v1Tag(std::string(4000, 'w')) + id3v1Tag()},
        {"all stacked", paddingID3v2Tag(1000),
         apeTag(12000, true) + lyrics3v2Tag(std::string(7000, 'w')) + id3v1Tag()},
    };
    for (const Case& c : cases) {
        auto facts = measure(c.before + audio + c.after);
        ASSERT_TRUE(facts) << c.name;
        EXPECT_EQ(facts->duration, microseconds(count * 1152, 44100)) << c.name;
        EXPECT_EQ(facts->bitRate, 128000.0) << c.name;
    }
}

TEST_F(MpegStreamTest, HeaderFrameIsFoundAfterJunk)
{
    const int count = 600;
    std::string audio = variableFrames(kCd, kVariableRates, count);
    XingFields fields;
    fields.frames = count;
    fields.bytes = static_cast<uint32_t>(audio.size() + 417);
    fields.encoderDelay = 576;
    fields.encoderPadding = 1000;
    auto facts = measure(paddingID3v2Tag(2000) + randomBytes(5000, 3) + xingFrame(kCd, fields) + audio);
    ASSERT_TRUE(facts);
    // The gap of 576 + 1000 samples comes off only when the stream begins at the header frame
    // itself. A search that settled on the frame after it would give 600 untrimmed frames.
    EXPECT_EQ(facts->duration, microseconds(count * 1152 - 1576, 44100));
}

TEST_F(MpegStreamTest, WhatIsNotMpegAudioIsNotRecognised)
{
    FrameSpec freeFormat = kCd;
    freeFormat.freeFormat = true;
    FrameSpec other = kCd;
    other.sampleRate = 48000;
    // No two neighbouring frames share a sample rate, so no frame has a follow-up of its own
    // stream.
    std::string alternating;
    for (int i = 0; i < 50; i++)
        alternating += mpegFrames(i % 2 == 0 ? kCd : other, 1);
    // Pairs of frames with three bytes between them: there are plenty of valid headers, but never
    // five frames without a gap.
    std::string gappy;
    for (int i = 0; i < 50; i++)
        gappy += mpegFrames(kCd, 2) + "gap";
    std::string three = mpegFrames(kCd, 3);
    std::string two = mpegFrames(kCd, 2);
    std::string garbage = noiseWithoutSync(500, 14);
    // The 1252 bytes are right for a header frame of 417 bytes and two frames of 417 and 418. With
    // the frame count gone, the case shows that a matching byte count alone does not vouch for so
    // short a stream.
    XingFields uncounted = lameInfo(2, 1252, 300);
    uncounted.frames.reset();
    // The 20 frames before random bytes pass as a first run and fail at the probes, as one third
    // of some 208000 bytes is far behind them. The 140000 bytes of junk exceed twice 64 KiB, so a
    // chance candidate in the first 64 KiB and the search of another 64 KiB behind it still end
    // before the audio. The header frames near the end are followed by two frames at most, too few
    // for a run of five, so only their counts could save them.
    const std::pair<const char*, std::string> cases[] = {
        {"empty", ""},
        {"three bytes", "\xFF\xFB\x90"},
        {"random", randomBytes(200000, 4)},
        {"one frame", mpegFrames(kCd, 1)},
        {"one frame behind an ID3v2 tag", paddingID3v2Tag(2000) + mpegFrames(kCd, 1)},
        {"one frame and a byte behind an ID3v2 tag", paddingID3v2Tag(500) + mpegFrames(kCd, 1) + "x"},
        {"three frames and a few bytes", three + "\x01\x02\x03\x04\x05"},
        {"three frames, the last cut short", three.substr(0, three.size() - 100)},
        {"free format at changing lengths", variableFrames(freeFormat, kVariableRates, 50)},
        {"free format of Layer I", mpegFrames({MpegVersion::Mpeg1, 1, 384, 48000, false, true}, 50)},
        {"changing sample rate", alternating},
        {"gaps", gappy},
        {"frames, then random", mpegFrames(kCd, 20) + randomBytes(200000, 5)},
        {"junk beyond 64 KiB", randomBytes(140000, 6) + mpegFrames(kCd, 300)},
        // Header frames whose counts do not describe the few frames that
        // follow them.
        {"a header frame alone behind an ID3v2 tag",
         paddingID3v2Tag(300) + xingFrame(kCd, lameInfo(1, 834, 300))},
        {"a header frame counting a frame more, then garbage",
         xingFrame(kCd, lameInfo(3, 1252, 300)) + two + garbage},
        {"a header frame counting a frame less, then garbage",
         xingFrame(kCd, lameInfo(1, 834, 300)) + two + garbage},
        {"a header frame counting other bytes, then garbage",
         xingFrame(kCd, lameInfo(2, 5000, 300)) + two + garbage},
        {"a header frame counting no frames, then garbage",
         xingFrame(kCd, uncounted) + two + garbage},
        {"a header frame counting further, the end in garbage",
         xingFrame(kCd, lameInfo(3, 1670, 300)) + two + garbage.substr(0, 100)},
        {"ID3v2 larger than the file", paddingID3v2Tag(1000000).substr(0, 10) + mpegFrames(kCd, 300)},
    };
    for (const auto& [name, bytes] : cases)
        EXPECT_FALSE(measure(bytes)) << name;
}

TEST_F(MpegStreamTest, StreamThatFillsTheFileIsRecognisedHoweverShort)
{
    FrameSpec mono = kCd;
    mono.mono = true;
    struct Case {
        const char* name;
        std::string before;
        std::string audio;
        std::string after;
        int frames;
    };
    // The mixed channel modes pass because a stream is defined by version, layer and sample rate
    // only. The two frames after junk rest on the candidate of libmpg123: the wider search behind
    // it asks for five frames and would not take them.
    const Case cases[] = {
        {"two frames", "", mpegFrames(kCd, 2), "", 2},
        {"three frames", "", mpegFrames(kCd, 3), "", 3},
        {"four frames of two channel modes", "", mpegFrames(mono, 2) + mpegFrames(kCd, 2), "", 4},
        {"five frames", "", mpegFrames(kCd, 5), "", 5},
        {"two frames and trailers", paddingID3v2Tag(300), mpegFrames(kCd, 2),
         apeTag(200, true) + id3v1Tag(), 2},
        {"two frames after junk", randomBytes(700, 9), mpegFrames(kCd, 2), "", 2},
    };
    for (const Case& c : cases) {
        auto facts = measure(c.before + c.audio + c.after);
        ASSERT_TRUE(facts) << c.name;
        EXPECT_EQ(facts->duration, microseconds(c.frames * 1152, 44100)) << c.name;
        EXPECT_EQ(facts->bitRate, 128000.0) << c.name;
        EXPECT_EQ(facts->sampleRate, 44100) << c.name;
    }

    std::string variable = variableFrames(kCd, kVariableRates, 3);
    auto facts = measure(variable);
    ASSERT_TRUE(facts);
    // The whole file is one run, yet its rates differ, so the average is reported and not the 128
    // kbit/s of the first frame.
    EXPECT_DOUBLE_EQ(facts->bitRate, averageBitRate(variable.size(), 3 * 1152, 44100));
}

TEST_F(MpegStreamTest, ShortStreamBehindAHeaderFrameLosesTheEncoderGap)
{
    std::string audio = mpegFrames(kCd, 3);
    XingFields fields = lameInfo(3, 417 + audio.size(), 1500);
    auto facts = measure(xingFrame(kCd, fields) + audio);
    ASSERT_TRUE(facts);
    // Delay and padding take 576 + 1500 = 2076 of the 3456 samples and leave 1380.
    EXPECT_EQ(facts->duration, microseconds(3 * 1152 - 2076, 44100));
    EXPECT_EQ(facts->bitRate, 128000.0);

    // Counts that the frames contradict give way to the frames.
    fields.frames = 90000;
    fields.bytes = 90000 * 418;
    facts = measure(xingFrame(kCd, fields) + audio);
    ASSERT_TRUE(facts);
    // Three frames are short of the 90000 counted, so the padding is not taken off: 3456 - 576 =
    // 2880 samples remain.
    EXPECT_EQ(facts->duration, microseconds(3 * 1152 - 576, 44100));
}

TEST_F(MpegStreamTest, HeaderFrameVouchesForTheFewFramesThatItCounts)
{
    // What follows the frames is not audio: the header frame's counts say
    // where the stream ends, and its bytes are not the stream's.
    const FrameSpec mono8k{MpegVersion::Mpeg25, 3, 32, 8000, true};
    FrameSpec mono8kAudio = mono8k;
    mono8kAudio.bitrateKbps = 8;
    struct Case {
        const char* name;
        bool info;
        FrameSpec header;
        std::string audio;
        int frames;
    };
    // Three audio frames are the most that test this path: with a fourth, the header frame would
    // start a run of five and be accepted without its counts.
    const Case cases[] = {
        {"Info and one frame", true, kCd, mpegFrames(kCd, 1), 1},
        {"Info and two frames", true, kCd, mpegFrames(kCd, 2), 2},
        {"Xing and two frames", false, kCd, variableFrames(kCd, kVariableRates, 2), 2},
        {"Xing and three frames of MPEG 2.5", false, mono8k,
         variableFrames(mono8kAudio, {8, 16}, 3), 3},
    };
    // Behind ten zeros the end of the file still lies within the first read; 60000 bytes of
    // garbage put it far outside. The counts must settle the end of the stream either way.
    const std::pair<const char*, std::string> tails[] = {
        {"zeros", std::string(10, '\0')},
        {"garbage", noiseWithoutSync(60000, 15)},
    };
    for (const Case& c : cases) {
        for (const auto& [tailName, tail] : tails) {
            SCOPED_TRACE(testing::Message() << c.name << ", then " << tailName);
            size_t headerBytes = static_cast<size_t>(frameLength(c.header, false));
            XingFields fields = lameInfo(static_cast<uint32_t>(c.frames),
                                         headerBytes + c.audio.size(), 300);
            fields.info = c.info;
            // Kept apart from the tail because the average is taken over these bytes: once the
            // counts match, findAudioAfterHeader moves the layout's end back to the last counted
            // frame.
            std::string stream = xingFrame(c.header, fields) + c.audio;
            auto facts = measure(paddingID3v2Tag(400) + stream + tail);
            ASSERT_TRUE(facts);
            int64_t samples = int64_t{c.frames} * samplesPerFrame(c.header);
            // The gap is 576 + 300 = 876 samples, so the single frame of the first case still
            // leaves 1152 - 876 = 276 to play.
            EXPECT_EQ(facts->duration, microseconds(samples - 876, c.header.sampleRate));
            EXPECT_EQ(facts->sampleRate, c.header.sampleRate);
            if (c.info)
                EXPECT_EQ(facts->bitRate, 128000.0);
            else
                EXPECT_DOUBLE_EQ(facts->bitRate,
                                 averageBitRate(stream.size(), samples, c.header.sampleRate));
        }
    }
}

TEST_F(MpegStreamTest, FrameThatTheEndCutShortBehindAHeaderFrameIsNotPlayed)
{
    // The header frame counts a frame that the end cut short: decoders play
    // the whole frames before it, and the encoder's padding went with the
    // end. The bytes are those of the stream as it lies in the file.
    for (bool info : {true, false}) {
        for (int whole : {1, 2}) {
            std::string audio = info ? mpegFrames(kCd, whole)
                                     : variableFrames(kCd, kVariableRates, whole);
            std::string last = info ? mpegFrames(kCd, 1) : variableFrames(kCd, {192}, 1);
            XingFields fields = lameInfo(static_cast<uint32_t>(whole + 1),
                                         417 + audio.size() + last.size(), 300);
            fields.info = info;
            std::string header = xingFrame(kCd, fields);
            // One byte lost is within 1% of the header's byte count.
            for (size_t kept : {last.size() - 1, size_t{200}, size_t{2}}) {
                SCOPED_TRACE(testing::Message() << (info ? "Info" : "Xing") << " and " << whole
                                                << " frames, then " << kept << " bytes");
                // With 200 bytes or more, the cut frame still shows a header of the stream. Two
                // bytes are less than the four of a header, and findCountedAudio accepts them for
                // that reason alone. It also needs a byte count above what the file holds, which
                // losing a single byte just satisfies.
                std::string stream = header + audio + last.substr(0, kept);
                auto facts = measure(stream);
                ASSERT_TRUE(facts);
                int64_t samples = int64_t{whole} * 1152;
                EXPECT_EQ(facts->duration, microseconds(samples - 576, 44100));
                if (info)
                    EXPECT_EQ(facts->bitRate, 128000.0);
                else
                    EXPECT_DOUBLE_EQ(facts->bitRate, averageBitRate(stream.size(), samples, 44100));
            }
        }
    }
}

TEST_F(MpegStreamTest, ChannelModeMayChangeInsideTheStream)
{
    // Joined files: the probes at one and two thirds see other modes than
    // the first frames. At 48 kHz the frames are a whole 384 bytes, so no
    // padding is lost at the joins.
    FrameSpec stereo{MpegVersion::Mpeg1, 3, 128, 48000, false};
    FrameSpec mono = stereo;
    mono.mono = true;
    // The 700 frames take 268800 bytes, so the probes start in frames 233 and 466 (counted from
    // 0), both in the stereo part, which spans 200 to 499.
    std::string joined = mpegFrames(mono, 200) + mpegFrames(stereo, 300) + mpegFrames(mono, 200);
    auto facts = measure(joined);
    ASSERT_TRUE(facts);
    EXPECT_EQ(facts->duration, microseconds(700 * 1152, 48000));
    EXPECT_EQ(facts->bitRate, 128000.0);
    mono = kCd;
    mono.mono = true;

    // This stream is counted frame by frame, so padding lost at the join does not matter and 44100
    // Hz will do.
    std::string variable = variableFrames(mono, kVariableRates, 300)
                           + variableFrames(kCd, kVariableRates, 300);
    facts = measure(variable);
    ASSERT_TRUE(facts);
    EXPECT_EQ(facts->duration, microseconds(600 * 1152, 44100));
    EXPECT_DOUBLE_EQ(facts->bitRate, averageBitRate(variable.size(), 600 * 1152, 44100));
}

TEST_F(MpegStreamTest, TailThatIsNotAudioIsNotTakenForFrames)
{
    // Measured from its size, a constant-rate stream would grow by the
    // tail; its frames are counted instead.
    const int count = 700;
    std::string audio = mpegFrames(kCd, count);
    std::string variable = variableFrames(kCd, kVariableRates, count);
    const std::pair<const char*, std::string> tails[] = {
        {"zeros", std::string(100000, '\0')},
        {"garbage", noiseWithoutSync(60000, 10)},
        {"zeros before a trailer", std::string(5000, '\0') + id3v1Tag()},
    };
    for (const auto& [name, tail] : tails) {
        // With 100000 zeros behind about 292571 bytes of audio, the probes at 130857 and 261714
        // still see constant frames. Only framesReachEnd notices the tail; without it, the size
        // would add 239 frames.
        auto facts = measure(audio + tail);
        ASSERT_TRUE(facts) << name;
        EXPECT_EQ(facts->duration, microseconds(count * 1152, 44100)) << name;
        EXPECT_EQ(facts->bitRate, 128000.0) << name;

        // The average is that of the frames, not of the tail.
        facts = measure(variable + tail);
        ASSERT_TRUE(facts) << name;
        EXPECT_EQ(facts->duration, microseconds(count * 1152, 44100)) << name;
        // More than a frame's length follows the last frame, so tallyByCounting ends the stream
        // there. A shorter rest would be taken for a cut frame and included.
        EXPECT_DOUBLE_EQ(facts->bitRate, averageBitRate(variable.size(), count * 1152, 44100))
            << name;
    }
}

TEST_F(MpegStreamTest, HeaderFrameInsideGarbageIsCountedNotRejected)
{
    // The header claims 31 minutes; the probes at one and two thirds land
    // in the garbage.
    const int count = 18;
    std::string audio = mpegFrames(kCd, count);
    // This is 71203 frames. Times 418 it gives a byte count of nearly 30 million, against a stream
    // of some 12000 bytes.
    const uint32_t claimed = 31 * 60 * 44100 / 1152;
    XingFields fields = lameInfo(claimed, claimed * 418, 1000);
    std::string stream = xingFrame(kCd, fields) + audio;
    // The header frame and the run behind it are enough: locateStream chooses the count as soon as
    // there is a header frame that disagrees, before it would probe. Garbage on both sides also
    // makes the search find the start.
    auto facts = measure(noiseWithoutSync(4000, 11) + stream + noiseWithoutSync(4000, 12));
    ASSERT_TRUE(facts);
    // The padding was lost with the end that the header counted to.
    EXPECT_EQ(facts->duration, microseconds(count * 1152 - 576, 44100));
    EXPECT_EQ(facts->bitRate, 128000.0);

    std::string variable = variableFrames(kCd, kVariableRates, count);
    fields.info = false;
    std::string vbr = xingFrame(kCd, fields) + variable;
    facts = measure(vbr + noiseWithoutSync(30000, 13));
    ASSERT_TRUE(facts);
    EXPECT_EQ(facts->duration, microseconds(count * 1152 - 576, 44100));
    EXPECT_DOUBLE_EQ(facts->bitRate, averageBitRate(vbr.size(), count * 1152, 44100));
}

TEST_F(MpegStreamTest, FreeFormatIsMeasuredByTheRateOfItsFrameLength)
{
    // The rate has to be worked out from the distance between headers. At 400 kbit/s and 44100 Hz
    // a frame averages 1306.12 bytes, and 1306 bytes alone correspond to 399.96 kbit/s, so the
    // exact comparison below needs a rate in whole kbit/s.
    const FrameSpec specs[] = {
        {MpegVersion::Mpeg1, 3, 400, 44100, false, true},
        {MpegVersion::Mpeg1, 3, 640, 48000, false, true},
        {MpegVersion::Mpeg1, 2, 450, 44100, false, true},
        {MpegVersion::Mpeg2, 3, 96, 22050, true, true},
    };
    for (const FrameSpec& frameSpec : specs) {
        SCOPED_TRACE(testing::Message() << "layer " << frameSpec.layer << ", "
                                        << frameSpec.bitrateKbps << " kbit/s");
        const int count = 3000;
        int64_t duration = microseconds(int64_t{count} * samplesPerFrame(frameSpec),
                                        frameSpec.sampleRate);
        std::string audio = mpegFrames(frameSpec, count);
        auto facts = measure(audio);
        ASSERT_TRUE(facts);
        EXPECT_EQ(facts->duration, duration);
        EXPECT_EQ(facts->bitRate, frameSpec.bitrateKbps * 1000.0);
        EXPECT_EQ(facts->sampleRate, frameSpec.sampleRate);

        // Counted by libmpg123, as a zero tail makes it.
        facts = measure(audio + std::string(50000, '\0'));
        ASSERT_TRUE(facts);
        EXPECT_EQ(facts->duration, duration);
        EXPECT_EQ(facts->bitRate, frameSpec.bitrateKbps * 1000.0);
    }

    FrameSpec lame{MpegVersion::Mpeg1, 3, 400, 44100, false, true};
    std::string audio = mpegFrames(lame, 500);
    // For free format, findAudioAfterHeader does not reuse the run checked behind the header frame
    // but measures the audio frames by their own headers. The header's counts agree, so both parts
    // of the gap, 576 + 1000, come off.
    std::string header = xingFrame(lame, lameInfo(500, 1306 + audio.size(), 1000));
    ASSERT_EQ(header.size(), 1306u);
    auto facts = measure(paddingID3v2Tag(1000) + header + audio);
    ASSERT_TRUE(facts);
    EXPECT_EQ(facts->duration, microseconds(500 * 1152 - 1576, 44100));
    EXPECT_EQ(facts->bitRate, 400000.0);
}

TEST_F(MpegStreamTest, AgreeingHeaderVouchesForTheStreamWithoutProbes)
{
    std::string rest = randomBytes(100000, 8);
    XingFields fields;
    fields.frames = 300;
    // Counting four unpadded frames is exact enough: a few padding bytes are far below 1% of some
    // 102000.
    fields.bytes = static_cast<uint32_t>(417 + 4 * 417 + rest.size());
    // The header frame and four frames are just the five that a first run needs. The 300 frames
    // claimed would average 339 bytes, which the format allows, so the header is accepted before
    // any probe could land in the random bytes.
    auto facts = measure(xingFrame(kCd, fields) + mpegFrames(kCd, 4) + rest);
    ASSERT_TRUE(facts);
    EXPECT_EQ(facts->duration, microseconds(300 * 1152, 44100));
}

TEST_F(MpegStreamTest, RecognitionLeavesThePositionAlone)
{
    std::string path = fDir.file("position.mp3");
    writeFile(path, mpegFrames(kCd, 100));
    BEntry entry(path.c_str());
    BFile file;
    ASSERT_EQ(file.SetTo(&entry, B_READ_ONLY), B_OK);
    // A place inside the stream, neither its start nor its end, so that a read which moved the
    // position, or a rewind afterwards, would show in the check below.
    file.Seek(1234, SEEK_SET);
    EXPECT_TRUE(isMpegAudio(file));
    mpeg_stream_facts facts;
    EXPECT_TRUE(measureMpegStream(file, &facts));
    EXPECT_EQ(file.Position(), 1234);
}
