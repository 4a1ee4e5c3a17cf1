// The built tool on a library of every format that --all-tags reads
// besides MPEG audio: what each mode leaves and prints, what it reads of
// a file with a large picture, and the hostile files of every format.
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "testing/audio_record.h"
#include "testing/format_audio.h"
#include "testing/format_hostile.h"
#include "testing/mpeg_frames.h"
#include "testing/raw_xattr.h"
#include "testing/run_tool.h"
#include "testing/strace_reads.h"
#include "testing/temp_dir.h"

namespace {

using Attributes = std::map<std::string, std::string>;

const std::string kPrefix = "user.haiku.";

class FormatsTest : public testing::Test {
protected:
    FormatsTest()
        : fDir("formats")
    {
    }

    ToolResult stampel(const std::vector<std::string>& args)
    {
        return runTool(STAMPEL_BINARY, args, fDir.path(), environment());
    }

    std::vector<std::pair<std::string, std::string>> environment() const
    {
        return {{"XDG_DATA_HOME", fDir.file(".data")}};
    }

    std::string add(const std::string& name, const std::string& type, const std::string& bytes)
    {
        std::string path = fDir.file(name);
        writeFile(path, bytes);
        setStoredType(path, type);
        return path;
    }

    // The Audio: attributes of `path` that the tags give and the length.
    static Attributes tagAttributes(const std::string& path)
    {
        Attributes attributes;
        for (const std::string& name : rawListXattrs(path)) {
            if (name.starts_with(kPrefix + "Audio:") && !name.ends_with("Bitrate")
                && !name.ends_with("Framerate"))
                attributes[name.substr(kPrefix.size())] = rawGetXattr(path, name).value_or("");
        }
        return attributes;
    }

    TempDir fDir;
};

// What the writer makes of `tags` and a length of ` m:ss`.
Attributes attributesOf(const RecordValues& tags, const std::string& length)
{
    Attributes attributes = {{"Audio:Year", int32Value(tags.year)},
                             {"Audio:Length", stringValue(length)}};
    const std::pair<const char*, const std::optional<std::string>*> texts[] = {
        {"Audio:Artist", &tags.artist}, {"Audio:Title", &tags.title},
        {"Audio:Album", &tags.album},   {"Audio:Comment", &tags.comment},
        {"Audio:Genre", &tags.genre},
    };
    for (const auto& [name, text] : texts) {
        if (*text)
            attributes[name] = stringValue(**text);
    }
    if (tags.track != 0)
        attributes["Audio:Track"] = int32Value(tags.track);
    return attributes;
}

}  // namespace

// Every format, misnamed files and a FLAC with a cover among them: the
// classic run skips each with today's line and writes nothing, --all-tags
// gives each its tags byte for byte and its length.
TEST_F(FormatsTest, EachModeGivesEachFormatWhatItsTagsHold)
{
    std::vector<FormatFile> files = taggedFormatFiles();
    FormatFile covered = files.front();
    covered.name = "Covered.flac";
    files.push_back(covered);
    std::vector<std::string> names;
    std::string classicErr;
    for (const FormatFile& file : files) {
        std::string bytes = readFile(file.name == "Covered.flac" ? flacWithPicture(300 * 1024)
                                                                  : formatAudio(file.recipe));
        add(file.name, file.type, bytes);
        names.push_back(file.name);
        classicErr += "'" + file.name + "' is not an audio/x-mpeg file\n";
    }

    std::vector<std::string> classicArgs = {"-f"};
    classicArgs.insert(classicArgs.end(), names.begin(), names.end());
    ToolResult classic = stampel(classicArgs);
    EXPECT_EQ(classic.status, 0);
    EXPECT_EQ(classic.out, "");
    EXPECT_EQ(classic.err, classicErr);
    for (const FormatFile& file : files)
        EXPECT_EQ(tagAttributes(fDir.file(file.name)), Attributes()) << file.name;

    std::vector<std::string> allTagsArgs = {"--all-tags", "-F"};
    allTagsArgs.insert(allTagsArgs.end(), names.begin(), names.end());
    ToolResult allTags = stampel(allTagsArgs);
    EXPECT_EQ(allTags.status, 0);
    EXPECT_EQ(allTags.out, "");
    EXPECT_EQ(allTags.err, "");
    for (const FormatFile& file : files) {
        std::string path = fDir.file(file.name);
        EXPECT_EQ(tagAttributes(path), attributesOf(file.tags, " 0:07")) << file.name;
        EXPECT_EQ(rawGetXattr(path, kPrefix + "Audio:Framerate"),
                  stringValue(std::to_string(file.sampleRate) + " Hz"))
            << file.name;
        EXPECT_TRUE(rawGetXattr(path, kPrefix + "Audio:Bitrate")) << file.name;
    }
}

// The desktop's name of MPEG audio counts with --all-tags only.
TEST_F(FormatsTest, DesktopNameOfMpegAudioIsTakenWithAllTags)
{
    add("Band - Song.mp3", "audio/mpeg", mpegFrames(FrameSpec{}, 20));
    EXPECT_EQ(stampel({"Band - Song.mp3"}).err, "'Band - Song.mp3' is not an audio/x-mpeg file\n");
    EXPECT_EQ(tagAttributes(fDir.file("Band - Song.mp3")), Attributes());
    EXPECT_EQ(stampel({"--all-tags", "Band - Song.mp3"}).err, "");
    EXPECT_EQ(rawGetXattr(fDir.file("Band - Song.mp3"), kPrefix + "Audio:Artist"),
              stringValue("Band"));
}

// A picture block as large as FLAC allows: none of its bytes is read.
TEST_F(FormatsTest, AllTagsLeavesAFlacPictureUnread)
{
    if (!canTrace())
        GTEST_SKIP() << "strace cannot trace processes here";
    constexpr size_t kPictureBytes = 16 * 1024 * 1024 - 64;
    std::string bytes = readFile(flacWithPicture(kPictureBytes));
    std::string path = add("Covered.flac", "audio/flac", bytes);
    size_t imageStart = bytes.find("\xFF\xD8\xFF\xE0");
    ASSERT_NE(imageStart, std::string::npos);

    std::string log = fDir.file("strace.log");
    ToolResult result = runTraced(log, STAMPEL_BINARY, {"--all-tags", "Covered.flac"},
                                  fDir.path(), environment());
    ASSERT_EQ(result.status, 0) << result.err;
    std::vector<FileRead> reads = fileReads(path, readFile(log));
    EXPECT_FALSE(reads.empty());
    long long total = 0;
    for (const FileRead& read : reads) {
        ASSERT_GE(read.offset, 0) << read.line;
        EXPECT_FALSE(read.offset < static_cast<long long>(imageStart + kPictureBytes)
                     && read.offset + read.result > static_cast<long long>(imageStart))
            << read.line;
        total += read.result;
    }
    EXPECT_LT(total, 1024 * 1024);
    EXPECT_EQ(rawGetXattr(path, kPrefix + "Audio:Artist"), stringValue("Bj\u00f6rk"));
}

// MP4 cover art among the items: none of its bytes is read, and the
// items around it are.
TEST_F(FormatsTest, AllTagsLeavesMp4CoverArtUnread)
{
    if (!canTrace())
        GTEST_SKIP() << "strace cannot trace processes here";
    constexpr size_t kImageBytes = 300004;
    std::string bytes = readFile(formatAudio("aaccover"));
    std::string path = add("Covered.m4a", "audio/mp4", bytes);
    size_t imageStart = bytes.find("\xFF\xD8\xFF\xE0");
    ASSERT_NE(imageStart, std::string::npos);

    std::string log = fDir.file("strace.log");
    ToolResult result = runTraced(log, STAMPEL_BINARY, {"--all-tags", "Covered.m4a"},
                                  fDir.path(), environment());
    ASSERT_EQ(result.status, 0) << result.err;
    for (const FileRead& read : fileReads(path, readFile(log))) {
        ASSERT_GE(read.offset, 0) << read.line;
        EXPECT_FALSE(read.offset < static_cast<long long>(imageStart + kImageBytes)
                     && read.offset + read.result > static_cast<long long>(imageStart))
            << read.line;
    }
    EXPECT_EQ(tagAttributes(path),
              attributesOf({"\u00c4ac", "\u00c4rtist", "M4A", "Hi", "Soul", 7, 2010}, " 0:07"));
}

// Every hostile file of every format through the whole pipeline (under
// the sanitizers in the sanitizer build): the run goes on to the end, no
// file changes, the only lines are those of files that could not be read,
// among them every one that a reader must report, and no file makes the
// tool grow far (the largest a hostile ASF header makes TagLib keep is
// some 120 MB).
TEST_F(FormatsTest, HostileFilesOfEveryFormatAreHandledAndLeftUnchanged)
{
    std::vector<std::string> args = {"--all-tags", "-F"};
    std::map<std::string, std::string> contents;
    int index = 0;
    for (const HostileFormatFile& hostile : hostileFormatFiles()) {
        std::string name = "Band - " + std::to_string(index++) + ".bin";
        add(name, hostile.type, hostile.bytes);
        contents[name] = hostile.bytes;
        args.push_back(name);
    }
    ToolResult result = stampel(args);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "");
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    // AddressSanitizer keeps what is freed for a while, and ThreadSanitizer
    // keeps a shadow of every byte: the figure means nothing there.
    EXPECT_LT(result.maxResidentKb, 160 * 1024);
#endif
    for (const auto& [name, bytes] : contents) {
        EXPECT_EQ(readFile(fDir.file(name)), bytes) << name;
        EXPECT_EQ(rawGetXattr(fDir.file(name), kPrefix + "Audio:Artist").has_value(), true) << name;
    }
    index = 0;
    for (const HostileFormatFile& hostile : hostileFormatFiles()) {
        std::string name = "Band - " + std::to_string(index++) + ".bin";
        if (hostile.unreadable) {
            EXPECT_NE(result.err.find("could not read the tags of '" + name + "'\n"),
                      std::string::npos)
                << hostile.label;
        }
    }
    std::istringstream lines(result.err);
    for (std::string line; std::getline(lines, line);) {
        const std::string opening = "could not read the tags of '";
        ASSERT_TRUE(line.starts_with(opening) && line.ends_with("'")) << line;
        EXPECT_EQ(contents.count(line.substr(opening.size(), line.size() - opening.size() - 1)), 1u)
            << line;
    }
}
