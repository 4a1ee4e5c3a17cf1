// stampel-attr mimeset, run end to end over the project's stream test set
// and its files that are not audio.
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/support/status.h"
#include "stampel-attr/tool_fixture.h"
#include "testing/encoded_audio.h"
#include "testing/folder_swap.h"
#include "testing/id3_builders.h"
#include "testing/mpeg_frames.h"
#include "testing/raw_xattr.h"
#include "testing/stream_test_set.h"

namespace {

class MimesetCommand : public StampelAttrTest {
protected:
    std::string storedType(const std::string& name)
    {
        auto value = rawGetXattr(fDir.file(name), "user.haiku.BEOS:TYPE");
        return value ? value->substr(4) : "";
    }

    static std::string audioType() { return std::string("audio/x-mpeg", 13); }
};

}  // namespace

TEST_F(MimesetCommand, TypesEveryAudioFileOfTheTestSetAndNoOtherFile)
{
    makeDirectories(fDir.file("music/audio"));
    makeDirectories(fDir.file("music/other"));
    std::vector<std::string> audio;
    for (const AccuracyCase& c : streamTestSet()) {
        std::string name = std::string("music/audio/") + c.name + ".mp3";
        writeFile(fDir.file(name), shape(c.shape, readFile(encodedAudio(c.encoding))).bytes);
        audio.push_back(name);
    }
    // Hand-made frames: each layer, and a file of a few frames only.
    writeFile(fDir.file("music/audio/layer1.mp2"),
              mpegFrames({MpegVersion::Mpeg1, 1, 192, 44100, false}, 200));
    writeFile(fDir.file("music/audio/tagged-short.mp3"),
              id3v2Tag(3, id3v2Frame(3, "TIT2", textBody("Short")), 0)
                  + mpegFrames(FrameSpec{}, 8));
    audio.push_back("music/audio/layer1.mp2");
    audio.push_back("music/audio/tagged-short.mp3");
    std::vector<std::string> other;
    for (const auto& [name, bytes] : nonAudioFiles(fDir.path(), STAMPEL_BINARY)) {
        ASSERT_FALSE(bytes.empty()) << name;
        writeFile(fDir.file("music/other/" + name), bytes);
        other.push_back("music/other/" + name);
    }

    ToolResult result = attr({"mimeset", "-r", "-v", "music"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    for (const std::string& name : audio) {
        EXPECT_EQ(storedType(name), audioType()) << name;
        EXPECT_NE(result.out.find(name + "\n"), std::string::npos) << name;
    }
    for (const std::string& name : other)
        EXPECT_EQ(storedType(name), "") << name;
    EXPECT_EQ(std::count(result.out.begin(), result.out.end(), '\n'),
              static_cast<long>(audio.size()));
}

TEST_F(MimesetCommand, TypedFilesAreTaggedByStampelAfterwards)
{
    addFile("Band - Song.mp3", mpegFrames(FrameSpec{}, 40));
    ASSERT_EQ(attr({"mimeset", "Band - Song.mp3"}).status, 0);
    ToolResult tagged = stampel({"-m", "Band - Song.mp3"});
    EXPECT_EQ(tagged.err, "");
    EXPECT_EQ(attr({"get", "Audio:Artist", "Band - Song.mp3"}).out, "Band\n");
}

TEST_F(MimesetCommand, ExistingTypesStayUnlessForced)
{
    std::string audio = mpegFrames(FrameSpec{}, 40);
    addFile("typed.mp3", audio);
    addFile("typed-text.mp3", "just text");
    setStoredType(fDir.file("typed.mp3"), "audio/mpeg");
    setStoredType(fDir.file("typed-text.mp3"), "text/plain");

    ToolResult result = attr({"mimeset", "-v", "typed.mp3", "typed-text.mp3"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(storedType("typed.mp3"), std::string("audio/mpeg", 11));

    result = attr({"mimeset", "-f", "-v", "typed.mp3", "typed-text.mp3"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "typed.mp3\n");
    EXPECT_EQ(storedType("typed.mp3"), audioType());
    EXPECT_EQ(storedType("typed-text.mp3"), std::string("text/plain", 11));
}

TEST_F(MimesetCommand, LinksAndFoldersWithoutRecursionAreLeftAlone)
{
    makeDirectories(fDir.file("outside"));
    makeDirectories(fDir.file("music"));
    addFile("outside/song.mp3", mpegFrames(FrameSpec{}, 40));
    addFile("music/inside.mp3", mpegFrames(FrameSpec{}, 40));
    ASSERT_EQ(symlink("../outside/song.mp3", fDir.file("music/link.mp3").c_str()), 0);
    ASSERT_EQ(symlink("../outside", fDir.file("music/folder-link").c_str()), 0);

    ToolResult result = attr({"mimeset", "music"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "stampel-attr: 'music' is a directory (give -r to walk it)\n");
    EXPECT_EQ(storedType("music/inside.mp3"), "");

    result = attr({"mimeset", "-r", "-v", "music", "music/link.mp3"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "music/inside.mp3\n");
    EXPECT_EQ(storedType("outside/song.mp3"), "");
}

TEST_F(MimesetCommand, FailuresNameTheFileAndGiveStatusOne)
{
    std::string content = mpegFrames(FrameSpec{}, 40);
    std::string locked = addFile("locked.mp3", content);
    addFile("open.mp3", content);
    ASSERT_TRUE(makeUnchangeable(locked));

    ToolResult result = attr({"mimeset", "missing.mp3", "locked.mp3", "open.mp3"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err,
              "stampel-attr: could not find 'missing.mp3': No such file or directory\n"
              "stampel-attr: could not set the type of 'locked.mp3': "
                  + std::string(platform::strerror(geteuid() == 0 ? -EPERM : -EACCES)) + "\n");
    EXPECT_EQ(storedType("open.mp3"), audioType());
    EXPECT_EQ(readFile(locked), content);
}

// The folder goes back and forth between being itself and being a link
// to a folder of MPEG audio outside the tree, while the tree is typed.
TEST_F(MimesetCommand, AWalkNeverLeavesItsTree)
{
    makeDirectories(fDir.file("tree/folder"));
    makeDirectories(fDir.file("outside"));
    for (int i = 0; i < 20; i++) {
        for (const char* folder : {"tree/folder/", "tree/", "outside/"})
            writeFile(fDir.file(folder + std::to_string(i) + ".mp3"), mpegFrames(FrameSpec{}, 20));
    }
    {
        FolderSwap swap(fDir.file("tree/folder"), "../outside");
        for (int run = 0; run < 20; run++)
            attr({"mimeset", "-r", "-f", "tree"});
    }

    for (int i = 0; i < 20; i++) {
        EXPECT_EQ(storedType("outside/" + std::to_string(i) + ".mp3"), "") << i;
        EXPECT_EQ(storedType("tree/" + std::to_string(i) + ".mp3"), audioType()) << i;
    }
}
