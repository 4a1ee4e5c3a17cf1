// Typing by content: each format and container, the order of the
// signatures and MPEG audio, agreement with the desktop's own typing of
// the same bytes, and the bounds that hostile files meet.
#include "platform/sniff/content_type.h"

#include <algorithm>
#include <iterator>
#include <map>

#include <gtest/gtest.h>

#include "testing/container_builders.h"
#include "testing/hostile_containers.h"
#include "testing/id3_builders.h"
#include "testing/mpeg_frames.h"
#include "testing/open_file.h"
#include "testing/run_tool.h"
#include "testing/temp_dir.h"

namespace {

content_type typeOf(const TempDir& dir, const std::string& name, const std::string& bytes)
{
    BFile file;
    if (!writeAndOpen(dir.file(name), bytes, &file))
        return {"", "could not be opened"};
    return audioContentType(file);
}

// What GIO, which the desktop types files through, makes of the file at
// `path` (shared-mime-info's rules; the path has no extension, so only
// the content counts).
std::string desktopType(const std::string& path)
{
    // The local file system alone: no session bus or gvfs daemon is needed.
    ToolResult result = runTool("/usr/bin/gio", {"info", "-a", "standard::content-type", path},
                                "", {{"GIO_USE_VFS", "local"}});
    const std::string key = "standard::content-type: ";
    size_t at = result.out.find(key);
    if (at == std::string::npos)
        return "gio failed: " + result.err;
    size_t end = result.out.find('\n', at);
    return result.out.substr(at + key.size(), end - at - key.size());
}

// A reader of `bytes` that counts the bytes it hands out.
struct counted_reader {
    explicit counted_reader(const std::string& bytes)
        : memory(memoryReader(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()))
    {
        reader = {memory.size, [this](uint64_t position, uint8_t* out, size_t count) {
            size_t read = memory.readAt(position, out, count);
            bytesRead += read;
            return read;
        }};
    }

    byte_reader memory;
    byte_reader reader;
    uint64_t bytesRead = 0;
};

}  // namespace

TEST(ContentType, EachFormatIsTypedByItsContent)
{
    TempDir dir("content-type");
    for (const format_file& file : formatFiles()) {
        content_type content = typeOf(dir, file.name, file.bytes);
        EXPECT_EQ(content.type, file.type) << file.name;
        EXPECT_EQ(content.reason, file.reason) << file.name;
    }
}

// What mimeset gives a file, --all-tags then reads: every type the
// content says is one of the tools' audio types.
TEST(ContentType, EachTypeGivenIsOneTheToolsRead)
{
    TempDir dir("content-type-read");
    for (const format_file& file : formatFiles()) {
        content_type content = typeOf(dir, file.name, file.bytes);
        if (content.type.empty())
            continue;
        bool read = content.type == kMpegAudioType
            || std::any_of(std::begin(kOtherAudioTypes), std::end(kOtherAudioTypes),
                           [&](const char* type) { return content.type == type; });
        EXPECT_TRUE(read) << file.name << ": " << content.type;
    }
}

// The exact signatures win over frame sync: MPEG audio is only what no
// sniffer knows, and ID3v2 tags stand in front of any format.
TEST(ContentType, SignaturesComeBeforeMpegAudio)
{
    TempDir dir("content-type-order");
    const std::string frames = mpegFrames(FrameSpec{}, 40);
    const std::string tag = id3v2Tag(3, id3v2Frame(3, "TIT2", textBody("Song")), 200);
    std::string wavOfFrames = riffWave(0);
    wavOfFrames.replace(wavOfFrames.size() - 4, 4, littleEndian32Bytes(
                                                       static_cast<uint32_t>(frames.size())));
    const struct {
        const char* name;
        std::string bytes;
        std::string type;
        std::string reason;
    } kCases[] = {
        {"frames", frames, "audio/x-mpeg", ""},
        {"tag and frames", tag + frames, "audio/x-mpeg", ""},
        {"two tags and frames", tag + tag + frames, "audio/x-mpeg", ""},
        {"two tags and flac", tag + tag + flacStream(), "audio/flac", ""},
        {"tag and ogg", tag + oggStream(opusHead()), "audio/x-opus+ogg", ""},
        {"wav of frames", wavOfFrames + frames, "audio/x-wav", ""},
        {"avi of frames", "RIFF" + littleEndian32Bytes(4) + "AVI " + frames, "",
         "not a known audio format (RIFF of form 'AVI ')"},
        {"text", "just some text", "", "not a known audio format"},
        {"empty", "", "", "not a known audio format"},
        {"lone tag", tag, "", "not a known audio format"},
    };
    for (const auto& c : kCases) {
        content_type content = typeOf(dir, c.name, c.bytes);
        EXPECT_EQ(content.type, c.type) << c.name;
        EXPECT_EQ(content.reason, c.reason) << c.name;
    }
}

// Where shared-mime-info types by content alone, GIO gives the same bytes
// the same type; where it differs (MP4 video brands, ASF, a leading ID3v2
// tag), the table says what the desktop gives.
TEST(ContentType, AgreesWithTheDesktop)
{
    TempDir dir("content-type-desktop");
    int index = 0;
    for (const format_file& file : formatFiles()) {
        if (file.desktopType.empty())
            continue;
        std::string path = dir.file("file" + std::to_string(index++));
        writeFile(path, file.bytes);
        EXPECT_EQ(desktopType(path), file.desktopType) << file.name;
    }
}

// Real encoder output, sox's own encoders: the type is the desktop's.
TEST(ContentType, EncoderOutputIsTypedAsTheDesktopTypesIt)
{
    TempDir dir("content-type-sox");
    for (const char* extension : {"flac", "ogg", "wv", "wav", "aiff", "aifc"}) {
        std::string encoded = dir.file(std::string("tone.") + extension);
        ToolResult sox = runTool("/usr/bin/sox", {"-R", "-n", "-r", "44100", "-c", "2", encoded,
                                                  "synth", "0.2", "sine", "440"});
        ASSERT_EQ(sox.status, 0) << sox.err;
        std::string bytes = readFile(encoded);
        std::string bare = dir.file(std::string("bare-") + extension);
        writeFile(bare, bytes);
        EXPECT_EQ(typeOf(dir, std::string("copy-") + extension, bytes).type, desktopType(bare))
            << extension;
    }
}

// Every hostile file gives a type or a reason, reading a bounded few
// bytes whatever its sizes claim.
TEST(ContentType, HostileFilesAreReadWithinBounds)
{
    const uint64_t kMostBytes = kSniffHeadBytes * (kMaxLeadingTags + 1) + 16 * 4096 + 40 * 1024;
    for (const auto& [name, bytes] : hostileContainerFiles()) {
        counted_reader counted(bytes);
        sniffed found = sniffContainer(counted.reader);
        if (found) {
            EXPECT_NE(found->type.empty(), found->reason.empty()) << name;
        }
        EXPECT_LE(counted.bytesRead, kMostBytes) << name;
    }
}

TEST(ContentType, HostileFilesGetTheirReasons)
{
    std::map<std::string, std::string> files;
    for (auto& [name, bytes] : hostileContainerFiles())
        files[name] = bytes;
    const std::pair<const char*, const char*> kReasons[] = {
        {"ogg table past the end.mp3", "damaged (Ogg page without its segment table)"},
        {"ogg packet shorter than its name.mp3", "not a known audio format (Ogg of another codec)"},
        {"ogg no segments.mp3", "damaged (Ogg page without its segment table)"},
        {"mp4 moov 1000 deep.mp3", "not audio (MP4 without a sound track)"},
        {"mp4 trak 1000 deep.mp3", "not audio (MP4 without a sound track)"},
        {"mp4 moov past the end.mp3", "damaged (MP4 without a movie box)"},
        {"mp4 large size past the end.mp3", "damaged (MP4 without a movie box)"},
        {"mp4 10000 boxes before the movie.mp3", "damaged (MP4 without a movie box)"},
        {"mp4 handler cut.mp3", "not audio (MP4 without a sound track)"},
        {"asf header of 4 GB.mp3", ""},
        {"asf 2000 objects.mp3", "not audio (ASF without an audio stream)"},
        {"asf stream properties cut.mp3", "not audio (ASF without an audio stream)"},
        {"cut 12 song.flac.mp3", ""},
        {"asf extended names past the end.mp3", ""},
        {"asf extended systems past the end.mp3", ""},
        {"asf extended of 8 KB.mp3", ""},
        {"asf extension within the extension.mp3", ""},
    };
    for (const auto& [name, reason] : kReasons) {
        ASSERT_EQ(files.count(name), 1u) << name;
        const std::string& bytes = files[name];
        sniffed found = sniffContainer(
            memoryReader(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
        ASSERT_TRUE(found) << name;
        EXPECT_EQ(found->reason, reason) << name;
    }
}
