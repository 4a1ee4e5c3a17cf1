// The readers of the formats other than MPEG audio, on real encoder output
// of each format and on hostile files of each.
#include "tags/format_readers.h"

#include <cmath>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "platform/support/audio_types.h"
#include "tags/retrieve.h"
#include "testing/audio_record.h"
#include "testing/format_audio.h"
#include "testing/format_hostile.h"
#include "testing/open_file.h"
#include "testing/temp_dir.h"

namespace {

constexpr int64_t kSecond = 1000000;

// What the whole retrieval makes of `bytes` stored as `name` of `type`
// with --all-tags, and what it printed on standard error.
struct retrieved {
    audio_attrs attrs;
    std::string err;
};

retrieved retrieve(TempDir& dir, const std::string& name, const std::string& type,
                   const std::string& bytes, retrieval_options options = {.allTags = true})
{
    retrieved result;
    BFile file;
    EXPECT_TRUE(writeAndOpen(dir.file("file"), bytes, &file));
    clearAudioAttributes(&result.attrs);
    testing::internal::CaptureStderr();
    retrieveFromFile(name.c_str(), type.c_str(), file, result.attrs, options);
    result.err = testing::internal::GetCapturedStderr();
    return result;
}

}  // namespace

TEST(FormatReaders, EveryTypeReadBesidesMpegHasAReader)
{
    for (const char* type : kOtherAudioTypes)
        EXPECT_NE(formatReaderFor(type), nullptr) << type;
    for (const char* type : {kMpegAudioType, kDesktopMpegAudioType, "audio/FLAC", "audio/flac ",
                             "audio/x-ogg", ""})
        EXPECT_EQ(formatReaderFor(type), nullptr) << type;
}

// Each format as its encoder and taggers write it: the tags byte for
// byte, the length within a second of what was encoded and of what
// ffprobe says a decoder plays (of a file that one plays), the sample
// rate exactly.
TEST(FormatReaders, EachFormatGivesItsTagsAndStreamFacts)
{
    TempDir dir("format-readers");
    for (const FormatFile& format : taggedFormatFiles()) {
        std::string path = formatAudio(format.recipe);
        retrieved result = retrieve(dir, format.name, format.type, readFile(path));
        EXPECT_EQ(result.err, "") << format.name;
        EXPECT_EQ(valuesOf(result.attrs), format.tags) << format.name;
        EXPECT_LT(std::abs(result.attrs.length - static_cast<int64_t>(kFormatToneSeconds * kSecond)),
                  kSecond)
            << format.name << ": " << result.attrs.length;
        if (format.playable) {
            double played = ffprobeSeconds(path);
            EXPECT_LT(std::abs(static_cast<double>(result.attrs.length) / kSecond - played), 1.0)
                << format.name << ": " << result.attrs.length << " against " << played;
        }
        EXPECT_EQ(result.attrs.framerate, static_cast<float>(format.sampleRate)) << format.name;
        EXPECT_GT(result.attrs.bitrate, 0) << format.name;
    }
}

// Where the format counts its samples, the length is exact to the
// microsecond.
TEST(FormatReaders, CountedFormatsGiveTheExactLength)
{
    TempDir dir("format-readers");
    for (const char* recipe : {"flac", "wavinfo", "aiff", "wavpack", "ape"}) {
        for (const FormatFile& format : taggedFormatFiles()) {
            if (format.recipe != recipe || format.name.find("Misnamed") == 0)
                continue;
            retrieved result = retrieve(dir, format.name, format.type,
                                        readFile(formatAudio(format.recipe)));
            EXPECT_EQ(result.attrs.length, static_cast<int64_t>(kFormatToneSeconds * kSecond))
                << format.name;
        }
    }
}

TEST(FormatReaders, MinusMLeavesTheStreamFactsAndMinus2TheID3v2Tag)
{
    TempDir dir("format-readers");
    std::string wav = readFile(formatAudio("wavid3"));
    retrieved noFacts = retrieve(dir, "Tagged.wav", "audio/x-wav", wav,
                                 {.allTags = true, .useMediaKit = false});
    EXPECT_EQ(noFacts.attrs.length, 0);
    EXPECT_EQ(noFacts.attrs.bitrate, 0);
    EXPECT_EQ(noFacts.attrs.title, "Tag in WAV");
    retrieved noID3v2 = retrieve(dir, "Band - Tagged.wav", "audio/x-wav", wav,
                                 {.noID3v2 = true, .allTags = true});
    EXPECT_EQ(valuesOf(noID3v2.attrs), (RecordValues{.title = "Tagged", .artist = "Band"}));
}

// An untagged file of each format takes artist and title from its name,
// without the format's extension.
TEST(FormatReaders, FileNameFallbackCutsTheFormatsExtension)
{
    TempDir dir("format-readers");
    const std::pair<const char*, const char*> cases[] = {
        {"Band - Song.flac", "Song"}, {"Band - Song.OPUS", "Song"}, {"Band - Song.m4a", "Song"},
        {"Band - Song.wav", "Song"},  {"Band - Song.aiff", "Song"}, {"Band - Song.txt", "Song.txt"},
        {"Band - Song.mp3", "Song"},
    };
    std::string untagged = readFile(formatAudio("wavid3")).substr(0, 44);
    for (const auto& [name, title] : cases) {
        retrieved result = retrieve(dir, name, "audio/x-wav", untagged);
        EXPECT_EQ(result.attrs.title, title) << name;
        EXPECT_EQ(result.attrs.artist, "Band") << name;
    }
}

// Every hostile file of every format: read without a fault (the sanitizer
// build runs this under AddressSanitizer), and one that cannot be read
// gets the one line and the file name's artist and title.
TEST(FormatReaders, HostileFilesGetTheLineAndTheFileName)
{
    TempDir dir("format-readers");
    for (const HostileFormatFile& hostile : hostileFormatFiles()) {
        retrieved result = retrieve(dir, "Band - Song.x", hostile.type, hostile.bytes);
        if (hostile.unreadable) {
            EXPECT_EQ(result.err, "could not read the tags of 'Band - Song.x'\n") << hostile.label;
            EXPECT_EQ(result.attrs.title, "Song.x") << hostile.label;
            EXPECT_EQ(result.attrs.artist, "Band") << hostile.label;
        }
    }
}
