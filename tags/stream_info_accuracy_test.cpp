// The stream attributes that the built tool writes, against what a decoder
// plays: files from real encoders (lame, twolame) in the shapes that real
// collections hold, joined, cut short to a few frames or lost in garbage,
// and files that are not audio at all.
#include <cmath>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "testing/encoded_audio.h"
#include "testing/raw_xattr.h"
#include "testing/run_tool.h"
#include "testing/stream_fixtures.h"
#include "testing/stream_test_set.h"
#include "testing/temp_dir.h"

namespace {

// Audio:Length as the attribute writer formats it.
std::string lengthText(int64_t microseconds)
{
    // The half second added before the division rounds to the nearest second, which can give 60
    // seconds, so the carry below is needed. 119,700,000 microseconds leaves 59,700,000 behind the
    // first minute, rounds to 60 and comes out as " 2:00", not " 1:60".
    int64_t minutes = microseconds / 60000000;
    int64_t seconds = (microseconds - minutes * 60000000 + 500000) / 1000000;
    if (seconds == 60) {
        minutes++;
        seconds = 0;
    }
    char text[32];
    // The minutes are padded to two places with a space and the seconds with a zero, so seven
    // seconds reads " 0:07", leading space included.
    snprintf(text, sizeof(text), "%2ld:%02ld", static_cast<long>(minutes),
             static_cast<long>(seconds));
    return text;
}

// Gives the text of a stored string attribute: the first four bytes must match the type that
// typedValue puts there, and the last byte is dropped. A 13-byte value thus yields the eight
// characters of "128 kbit". A missing attribute, a short one and one of another type all come back
// as "", so tests that need an attribute to be absent ask rawGetXattr instead.
std::string stringAttribute(const std::string& path, const char* name)
{
    auto value = rawGetXattr(path, std::string("user.haiku.") + name);
    if (!value || value->size() < 5 || value->substr(0, 4) != typedValue(0x43535452, ""))
        return "";
    return value->substr(4, value->size() - 5);
}

class StreamAccuracyTest : public testing::TestWithParam<AccuracyCase> {
protected:
    StreamAccuracyTest()
        : fDir("accuracy")
    {
    }

    TempDir fDir;
};

// GoogleTest builds the test's name from this, so the names in the set must be unique and hold
// only letters, digits and underscores.
std::string caseName(const testing::TestParamInfo<AccuracyCase>& info)
{
    return info.param.name;
}

}  // namespace

TEST_P(StreamAccuracyTest, AttributesMatchWhatADecoderPlays)
{
    const AccuracyCase& c = GetParam();
    ShapedFile file = shapedFile(c);
    std::string path = fDir.file("song.mp3");
    writeFile(path, file.bytes);
    setStoredType(path);

    // The file is decoded twice because the checks need different times: `played` gives the length
    // and the frame rate, `untrimmed` the time over which all the stream's bytes are averaged.
    DecodedAudio played = decodeAudio(path, true);
    DecodedAudio untrimmed = decodeAudio(path, false);
    // Without samples there is nothing to compare with, and the average below would divide by zero
    // seconds, so the test stops here.
    ASSERT_GT(played.samples, 0);
    ASSERT_GT(untrimmed.samples, 0);

    ToolResult result = runTool(STAMPEL_BINARY, {"-F", path});
    EXPECT_EQ(result.status, 0);
    // A 20 KB tag is too large for the tag reader, which says so; the
    // stream behind it is measured all the same.
    if (c.shape == Shape::Id3v2Before)
        EXPECT_TRUE(result.err.starts_with("ID3 buffer too small (size = ")) << result.err;
    else
        EXPECT_EQ(result.err, "");

    int64_t duration = played.samples * 1000000 / played.sampleRate;
    std::string length = stringAttribute(path, "Audio:Length");
    // The attribute holds whole seconds, so a tiny difference near a half second changes the text.
    // With 7,480,000 us decoded, " 0:07" passes, and so does " 0:08", which 50,000 us more would
    // give; " 0:06" does not.
    EXPECT_TRUE(length == lengthText(duration) || length == lengthText(duration - 50000)
                || length == lengthText(duration + 50000))
        << "Audio:Length '" << length << "', decoded " << duration << " us";

    std::string bitrate = stringAttribute(path, "Audio:Bitrate");
    // A case with a nominal rate must show exactly that rate; zero marks a case whose expected
    // rate is computed from its bytes and its playing time.
    if (c.nominalKbps != 0) {
        EXPECT_EQ(bitrate, std::to_string(c.nominalKbps) + " kbit");
    } else {
        double seconds = static_cast<double>(untrimmed.samples)
                         / static_cast<double>(untrimmed.sampleRate);
        double average = static_cast<double>(file.streamBytes) * 8 / seconds / 1000;
        // atof stops at the space before the unit, so the unit gets its own check. The margin of 1
        // leaves room for the fraction lost in a whole number of kilobits.
        EXPECT_NEAR(atof(bitrate.c_str()), average, 1.0) << "Audio:Bitrate '" << bitrate << "'";
        EXPECT_TRUE(bitrate.ends_with(" kbit")) << bitrate;
    }

    EXPECT_EQ(stringAttribute(path, "Audio:Framerate"), std::to_string(played.sampleRate) + " Hz");
}

INSTANTIATE_TEST_SUITE_P(Encoded, StreamAccuracyTest, testing::ValuesIn(streamTestSet()), caseName);

TEST(StreamAccuracy, VbriHeaderFromAFraunhoferEncoderGivesTheLength)
{
    // lame writes no VBRI, and decoders play the VBRI frame as a frame of
    // silence; the length is the frames that it counts.
    FrameSpec frameSpec{MpegVersion::Mpeg1, 3, 160, 44100, false};
    const int frames = 10000;
    std::string audio = variableFrames(frameSpec, {128, 160, 192, 224, 96}, frames);
    // The byte count given to the VBRI header covers the VBRI frame itself as well as the audio,
    // while the frame count leaves that frame out.
    size_t headerBytes = static_cast<size_t>(frameLength(frameSpec, false));
    std::string bytes =
        vbriFrame(frameSpec, static_cast<uint32_t>(headerBytes + audio.size()), frames) + audio;
    TempDir dir("vbri");
    std::string path = dir.file("fhg.mp3");
    writeFile(path, bytes);
    setStoredType(path);

    ToolResult result = runTool(STAMPEL_BINARY, {"-F", path});
    EXPECT_EQ(result.err, "");
    // 10000 frames of 1152 samples last 261,224,489 us, which lengthText turns into " 4:21".
    int64_t duration = int64_t{frames} * 1152 * 1000000 / 44100;   // 261.2 s
    EXPECT_EQ(stringAttribute(path, "Audio:Length"), lengthText(duration));
    // The size includes the VBRI frame, as the header's byte count does. The cast below truncates,
    // so the expected text is exact and needs no margin.
    double average = static_cast<double>(bytes.size()) * 8 * 44100 / (frames * 1152.0) / 1000;
    EXPECT_EQ(stringAttribute(path, "Audio:Bitrate"),
              std::to_string(static_cast<int>(average)) + " kbit");
    EXPECT_EQ(stringAttribute(path, "Audio:Framerate"), "44100 Hz");
}

TEST(StreamAccuracy, OneFrameBehindAnId3v2TagIsNoStream)
{
    // libmpg123 plays nothing of a stream of one frame: it waits for a
    // second header to trust the first.
    std::string audio = readFile(encodedAudio(lame({"-b", "128", "-t"}, 44100, 2, 0.01)));
    // The parsed header supplies the length at which the encoder's output is cut, so that exactly
    // one whole frame is left behind the tag.
    mpeg_frame frame;
    ASSERT_TRUE(parseFrameHeader(reinterpret_cast<const uint8_t*>(audio.data()), audio.size(),
                                 &frame));
    TempDir dir("one-frame");
    std::string path = dir.file("blip.mp3");
    writeFile(path, paddingID3v2Tag(1000) + audio.substr(0, static_cast<size_t>(frame.length)));
    setStoredType(path);
    // Confirms the premise with the decoder before the tool is run on the same file.
    EXPECT_LE(decodeAudio(path, false).samples, 0);

    ToolResult result = runTool(STAMPEL_BINARY, {"-F", path});
    EXPECT_EQ(result.err, "");
    for (const char* attribute : {"Audio:Bitrate", "Audio:Length", "Audio:Framerate"})
        EXPECT_FALSE(rawGetXattr(path, std::string("user.haiku.") + attribute)) << attribute;
}

TEST(StreamAccuracy, FilesThatAreNotAudioGetNoStreamAttributes)
{
    TempDir dir("not-audio");
    std::vector<std::pair<std::string, std::string>> files = nonAudioFiles(dir.path(), STAMPEL_BINARY);
    std::vector<std::string> args = {"-F"};
    for (const auto& [name, bytes] : files) {
        // An empty fixture would pass the checks below without testing anything.
        ASSERT_FALSE(bytes.empty()) << name;
        writeFile(dir.file(name), bytes);
        setStoredType(dir.file(name));
        args.push_back(dir.file(name));
    }
    // One run takes all the files, so the empty output and the zero status hold for the whole set.
    ToolResult result = runTool(STAMPEL_BINARY, args);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "");
    for (const auto& [name, bytes] : files) {
        for (const char* attribute : {"Audio:Bitrate", "Audio:Length", "Audio:Framerate"})
            EXPECT_FALSE(rawGetXattr(dir.file(name), std::string("user.haiku.") + attribute))
                << name << " got " << attribute;
    }
}

TEST(StreamAccuracy, NoMediaKitOptionLeavesTheStreamAlone)
{
    TempDir dir("no-media-kit");
    std::string path = dir.file("song.mp3");
    writeFile(path, readFile(encodedAudio(lame({"-b", "128"}, 44100))));
    setStoredType(path);
    // This run must come first: attributes stored by a run without -m would still be there and
    // fail the checks.
    ToolResult result = runTool(STAMPEL_BINARY, {"-m", "-F", path});
    EXPECT_EQ(result.err, "");
    for (const char* attribute : {"Audio:Bitrate", "Audio:Length", "Audio:Framerate"})
        EXPECT_FALSE(rawGetXattr(path, std::string("user.haiku.") + attribute)) << attribute;
    // The same file without -m gets all three attributes, which shows that the option, not the
    // file, kept them away above.
    runTool(STAMPEL_BINARY, {"-F", path});
    EXPECT_EQ(stringAttribute(path, "Audio:Bitrate"), "128 kbit");
    EXPECT_EQ(stringAttribute(path, "Audio:Length"), " 0:07");
    EXPECT_EQ(stringAttribute(path, "Audio:Framerate"), "44100 Hz");
}
