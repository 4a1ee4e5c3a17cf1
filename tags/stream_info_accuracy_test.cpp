// The stream attributes that the built tool writes, against what a decoder
// plays: files from real encoders (lame, twolame) in the shapes that real
// collections hold, and files that are not audio at all.
#include <cmath>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/mpeg_frame.h"
#include "testing/encoded_audio.h"
#include "testing/raw_xattr.h"
#include "testing/run_tool.h"
#include "testing/stream_fixtures.h"
#include "testing/temp_dir.h"

namespace {

enum class Shape {
    AsEncoded,
    JunkBefore,     // 3000 random bytes before the first frame
    Id3v2Before,    // a 20 KiB ID3v2 tag
    Truncated,      // cut inside a frame at about three fifths
    Trailers,       // APEv2, Lyrics3 v2 and ID3v1 behind the audio
    Extended,       // the frames again behind the end that a header counted
};

struct AccuracyCase {
    const char* name;
    Encoding encoding;
    Shape shape = Shape::AsEncoded;
    int nominalKbps = 0;   // of a constant-rate stream; 0 for a variable one
};

Encoding lame(std::vector<std::string> options, int sampleRate, int channels = 2,
                double seconds = 7.3)
{
    char kilohertz[16];
    snprintf(kilohertz, sizeof(kilohertz), "%g", sampleRate / 1000.0);
    options.insert(options.end(), {"--resample", kilohertz});
    return {"lame", options, sampleRate, channels, seconds};
}

Encoding twolame(std::vector<std::string> options, int sampleRate, int channels = 2,
                   double seconds = 7.3)
{
    return {"twolame", options, sampleRate, channels, seconds};
}

// Over 100 minutes at 8 kbit/s: a minute of tone, repeated.
Encoding longFile()
{
    Encoding encoding = lame({"-b", "8"}, 8000, 1, 60.6);
    encoding.tone = "sine 440 repeat 99";
    return encoding;
}

const AccuracyCase kCases[] = {
    {"cbr32_32k", lame({"-b", "32"}, 32000), Shape::AsEncoded, 32},
    {"cbr128_32k", lame({"-b", "128"}, 32000), Shape::AsEncoded, 128},
    {"cbr320_32k", lame({"-b", "320"}, 32000), Shape::AsEncoded, 320},
    {"cbr32_44k", lame({"-b", "32"}, 44100), Shape::AsEncoded, 32},
    {"cbr128_44k", lame({"-b", "128"}, 44100), Shape::AsEncoded, 128},
    {"cbr320_44k", lame({"-b", "320"}, 44100), Shape::AsEncoded, 320},
    {"cbr32_48k", lame({"-b", "32"}, 48000), Shape::AsEncoded, 32},
    {"cbr192_48k", lame({"-b", "192"}, 48000), Shape::AsEncoded, 192},
    {"cbr320_48k", lame({"-b", "320"}, 48000), Shape::AsEncoded, 320},
    {"cbr128_no_header", lame({"-b", "128", "-t"}, 44100), Shape::AsEncoded, 128},
    {"cbr256_no_header_32k", lame({"-b", "256", "-t"}, 32000), Shape::AsEncoded, 256},
    {"cbr64_no_header_48k", lame({"-b", "64", "-t"}, 48000), Shape::AsEncoded, 64},
    {"vbr_xing", lame({"-V", "2"}, 44100)},
    {"vbr_xing_48k", lame({"-V", "5"}, 48000)},
    {"vbr_xing_32k", lame({"-V", "0"}, 32000, 2, 12.7)},
    {"vbr_no_header", lame({"-V", "2", "-t"}, 44100)},
    {"vbr_no_header_48k", lame({"-V", "6", "-t"}, 48000, 2, 12.7)},
    {"abr", lame({"--abr", "160"}, 44100)},
    {"abr_no_header", lame({"--abr", "96", "-t"}, 44100)},
    {"mpeg2_cbr", lame({"-b", "64"}, 22050), Shape::AsEncoded, 64},
    {"mpeg2_vbr", lame({"-V", "4"}, 24000)},
    {"mpeg2_no_header", lame({"-b", "32", "-t"}, 16000), Shape::AsEncoded, 32},
    {"mpeg25_cbr", lame({"-b", "16"}, 11025), Shape::AsEncoded, 16},
    {"mpeg25_vbr", lame({"-V", "6"}, 12000)},
    {"mpeg25_no_header", lame({"-b", "8", "-t"}, 8000, 1), Shape::AsEncoded, 8},
    {"mono_cbr", lame({"-m", "m", "-b", "96"}, 44100, 1), Shape::AsEncoded, 96},
    {"mono_vbr", lame({"-m", "m", "-V", "3"}, 44100, 1)},
    {"layer2", twolame({"-b", "192"}, 48000), Shape::AsEncoded, 192},
    // twolame pads no frame at 44.1 kHz: a minute is 0.16 s shorter than
    // the nominal rate says.
    {"layer2_128_44k_unpadded", twolame({"-b", "128"}, 44100, 2, 60.6), Shape::AsEncoded, 128},
    {"layer2_384_44k_unpadded", twolame({"-b", "384"}, 44100), Shape::AsEncoded, 384},
    {"layer2_mpeg2_mono", twolame({"-b", "64", "-m", "m"}, 24000, 1), Shape::AsEncoded, 64},
    {"layer2_vbr", twolame({"-v", "-V", "5"}, 44100)},
    {"junk_before_vbr_xing", lame({"-V", "2"}, 44100), Shape::JunkBefore},
    {"junk_before_cbr", lame({"-b", "128", "-t"}, 44100), Shape::JunkBefore, 128},
    {"id3v2_20k_vbr_xing", lame({"-V", "2"}, 44100), Shape::Id3v2Before},
    {"id3v2_20k_cbr", lame({"-b", "160", "-t"}, 44100), Shape::Id3v2Before, 160},
    {"truncated_vbr_xing", lame({"-V", "2"}, 44100), Shape::Truncated},
    {"truncated_vbr_no_header", lame({"-V", "2", "-t"}, 44100), Shape::Truncated},
    {"truncated_cbr_info", lame({"-b", "128"}, 44100), Shape::Truncated, 128},
    {"trailers_cbr", lame({"-b", "128", "-t"}, 44100), Shape::Trailers, 128},
    {"trailers_vbr_xing", lame({"-V", "4"}, 44100), Shape::Trailers},
    {"extended_vbr_xing", lame({"-V", "2"}, 44100), Shape::Extended},
    {"long_8kbit", longFile(), Shape::AsEncoded, 8},
};

void PrintTo(const AccuracyCase& c, std::ostream* out)
{
    *out << c.name;
}

// The file in its shape, and how many of its bytes are MPEG audio.
struct ShapedFile {
    std::string bytes;
    size_t streamBytes;
};

size_t firstFrameLength(const std::string& audio)
{
    mpeg_frame frame{};
    parseFrameHeader(reinterpret_cast<const uint8_t*>(audio.data()), audio.size(), &frame);
    return static_cast<size_t>(frame.length);
}

ShapedFile shape(Shape shape, const std::string& audio)
{
    switch (shape) {
        case Shape::AsEncoded:
            return {audio, audio.size()};
        case Shape::JunkBefore:
            return {randomBytes(3000, 21) + audio, audio.size()};
        case Shape::Id3v2Before:
            return {id3v2Tag(20 * 1024) + audio, audio.size()};
        case Shape::Truncated: {
            std::string cut = audio.substr(0, audio.size() * 3 / 5 + 77);
            return {cut, cut.size()};
        }
        case Shape::Trailers:
            return {audio + apeTag(4000, true) + lyrics3v2Tag("la la la") + id3v1Tag(),
                    audio.size()};
        case Shape::Extended: {
            std::string extended = audio + audio.substr(firstFrameLength(audio));
            return {extended, extended.size()};
        }
    }
    return {};
}

// Audio:Length as the attribute writer formats it.
std::string lengthText(int64_t microseconds)
{
    int64_t minutes = microseconds / 60000000;
    int64_t seconds = (microseconds - minutes * 60000000 + 500000) / 1000000;
    if (seconds == 60) {
        minutes++;
        seconds = 0;
    }
    char text[32];
    snprintf(text, sizeof(text), "%2ld:%02ld", static_cast<long>(minutes),
             static_cast<long>(seconds));
    return text;
}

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

std::string caseName(const testing::TestParamInfo<AccuracyCase>& info)
{
    return info.param.name;
}

}  // namespace

TEST_P(StreamAccuracyTest, AttributesMatchWhatADecoderPlays)
{
    const AccuracyCase& c = GetParam();
    ShapedFile file = shape(c.shape, readFile(encodedAudio(c.encoding)));
    std::string path = fDir.file("song.mp3");
    writeFile(path, file.bytes);
    setStoredType(path);

    DecodedAudio played = decodeAudio(path, true);
    DecodedAudio untrimmed = decodeAudio(path, false);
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
    EXPECT_TRUE(length == lengthText(duration) || length == lengthText(duration - 50000)
                || length == lengthText(duration + 50000))
        << "Audio:Length '" << length << "', decoded " << duration << " us";

    std::string bitrate = stringAttribute(path, "Audio:Bitrate");
    if (c.nominalKbps != 0) {
        EXPECT_EQ(bitrate, std::to_string(c.nominalKbps) + " kbit");
    } else {
        double seconds = static_cast<double>(untrimmed.samples)
                         / static_cast<double>(untrimmed.sampleRate);
        double average = static_cast<double>(file.streamBytes) * 8 / seconds / 1000;
        EXPECT_NEAR(atof(bitrate.c_str()), average, 1.0) << "Audio:Bitrate '" << bitrate << "'";
        EXPECT_TRUE(bitrate.ends_with(" kbit")) << bitrate;
    }

    EXPECT_EQ(stringAttribute(path, "Audio:Framerate"), std::to_string(played.sampleRate) + " Hz");
}

INSTANTIATE_TEST_SUITE_P(Encoded, StreamAccuracyTest, testing::ValuesIn(kCases), caseName);

TEST(StreamAccuracy, VbriHeaderFromAFraunhoferEncoderGivesTheLength)
{
    // lame writes no VBRI, and decoders play the VBRI frame as a frame of
    // silence; the length is the frames that it counts.
    FrameSpec spec{MpegVersion::Mpeg1, 3, 160, 44100, false};
    const int frames = 10000;
    std::string audio = variableFrames(spec, {128, 160, 192, 224, 96}, frames);
    size_t headerBytes = static_cast<size_t>(frameLength(spec, false));
    std::string bytes =
        vbriFrame(spec, static_cast<uint32_t>(headerBytes + audio.size()), frames) + audio;
    TempDir dir("vbri");
    std::string path = dir.file("fhg.mp3");
    writeFile(path, bytes);
    setStoredType(path);

    ToolResult result = runTool(STAMPEL_BINARY, {"-F", path});
    EXPECT_EQ(result.err, "");
    int64_t duration = int64_t{frames} * 1152 * 1000000 / 44100;   // 261.2 s
    EXPECT_EQ(stringAttribute(path, "Audio:Length"), lengthText(duration));
    double average = static_cast<double>(bytes.size()) * 8 * 44100 / (frames * 1152.0) / 1000;
    EXPECT_EQ(stringAttribute(path, "Audio:Bitrate"),
              std::to_string(static_cast<int>(average)) + " kbit");
    EXPECT_EQ(stringAttribute(path, "Audio:Framerate"), "44100 Hz");
}

TEST(StreamAccuracy, FilesThatAreNotAudioGetNoStreamAttributes)
{
    TempDir dir("not-audio");
    std::string wav = dir.file("tone.wav");
    ToolResult sox = runTool("/usr/bin/sox", {"-n", "-r", "44100", "-c", "2", "-b", "16", wav,
                                              "synth", "3", "sine", "440"});
    ASSERT_EQ(sox.status, 0);
    std::vector<std::pair<std::string, std::string>> files = {
        {"tool.mp3", readFile(STAMPEL_BINARY)},
        {"tests.mp3", readFile("/proc/self/exe")},
        {"wav.mp3", readFile(wav)},
        {"silence.mp3", std::string(100000, '\0')},
    };
    for (const char* compressor : {"gzip", "xz"}) {
        ToolResult packed = runTool(std::string("/usr/bin/") + compressor, {"-c", STAMPEL_BINARY});
        ASSERT_EQ(packed.status, 0);
        files.push_back({std::string(compressor) + ".mp3", packed.out});
    }
    for (uint32_t seed = 0; seed < 20; seed++)
        files.push_back(
            {"random" + std::to_string(seed) + ".mp3", randomBytes(1000 + seed * 7919, seed)});

    std::vector<std::string> args = {"-F"};
    for (const auto& [name, bytes] : files) {
        writeFile(dir.file(name), bytes);
        setStoredType(dir.file(name));
        args.push_back(dir.file(name));
    }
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
    ToolResult result = runTool(STAMPEL_BINARY, {"-m", "-F", path});
    EXPECT_EQ(result.err, "");
    for (const char* attribute : {"Audio:Bitrate", "Audio:Length", "Audio:Framerate"})
        EXPECT_FALSE(rawGetXattr(path, std::string("user.haiku.") + attribute)) << attribute;
    runTool(STAMPEL_BINARY, {"-F", path});
    EXPECT_EQ(stringAttribute(path, "Audio:Bitrate"), "128 kbit");
    EXPECT_EQ(stringAttribute(path, "Audio:Length"), " 0:07");
    EXPECT_EQ(stringAttribute(path, "Audio:Framerate"), "44100 Hz");
}
