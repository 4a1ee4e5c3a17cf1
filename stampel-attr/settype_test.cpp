// stampel-attr settype, run end to end.
#include <unistd.h>

#include <algorithm>

#include "stampel-attr/tool_fixture.h"
#include "testing/mpeg_frames.h"
#include "testing/raw_xattr.h"

namespace {

using SettypeCommand = StampelAttrTest;

// Builds the raw value expected for a stored type: the type code, then the text with its NUL. The
// NUL is added as a one-character string because appending the literal "\0" would add nothing.
std::string mimeValue(const std::string& type)
{
    return typedValue(0x4D494D53, type + std::string(1, '\0'));
}

}  // namespace

TEST_F(SettypeCommand, StoresTheTypeThatStampelLooksFor)
{
    // Real MPEG frames, so that stampel has audio to read once the type lets it in.
    std::string path = addFile("Band - Song.mp3", mpegFrames(FrameSpec{}, 20));
    ToolResult before = stampel({"-m", "Band - Song.mp3"});
    // Shows that the file starts without a usable type; otherwise the later success would prove
    // nothing about settype.
    ASSERT_EQ(before.err, "'Band - Song.mp3' is not an audio/x-mpeg file\n");

    ToolResult result = attr({"settype", "audio/x-mpeg", "Band - Song.mp3"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(rawGetXattr(path, "user.haiku.BEOS:TYPE"), mimeValue("audio/x-mpeg"));

    ToolResult after = stampel({"-m", "Band - Song.mp3"});
    EXPECT_EQ(after.err, "");
    // The year's value does not matter here; that stampel wrote one shows that it accepted the
    // file.
    EXPECT_TRUE(rawGetXattr(path, "user.haiku.Audio:Year").has_value());
}

TEST_F(SettypeCommand, ReplacesATypeOnEveryFileAMissingOneFails)
{
    std::string a = addFile("a.mp3");
    // a.mp3 has a type to be replaced and b.mp3 has none, so one run covers both replacing and
    // creating.
    setStoredType(a, "text/plain");
    std::string b = addFile("b.mp3");
    ToolResult result = attr({"settype", "audio/x-mpeg", "a.mp3", "missing.mp3", "b.mp3"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "stampel-attr: could not find 'missing.mp3': No such file or directory\n");
    EXPECT_EQ(rawGetXattr(a, "user.haiku.BEOS:TYPE"), mimeValue("audio/x-mpeg"));
    EXPECT_EQ(rawGetXattr(b, "user.haiku.BEOS:TYPE"), mimeValue("audio/x-mpeg"));
}

TEST_F(SettypeCommand, TypeThatCouldNotBeReadBackIsAUsageError)
{
    std::string path = addFile("song.mp3");
    // An empty type, one with a blank and no slash, one with nothing after the slash, one of 256
    // characters and one with a control byte are all refused.
    for (const std::string& type : {std::string(""), std::string("audio mpeg"),
                                    std::string("audio/"), std::string(256, 'a'),
                                    std::string("audio/x-mpeg\x1b[2J")}) {
        ToolResult result = attr({"settype", type, "song.mp3"});
        EXPECT_EQ(result.status, 2) << type;
        EXPECT_EQ(result.out, "");
        // Only the two ends are compared in the loop, because the type between the quotes is shown
        // escaped and may differ from the argument.
        EXPECT_TRUE(result.err.starts_with("TYPE: '")) << result.err;
        EXPECT_TRUE(result.err.ends_with("' is not a valid MIME type\n"
                                         "Run with --help for more information.\n"))
            << result.err;
    }
    EXPECT_EQ(attr({"settype", "a b", "song.mp3"}).err,
              "TYPE: 'a b' is not a valid MIME type\nRun with --help for more information.\n");
    // The single escape byte appears in the message as the four characters \x1b.
    EXPECT_EQ(attr({"settype", "x/\x1b[2J", "song.mp3"}).err,
              "TYPE: 'x/\\x1b[2J' is not a valid MIME type\nRun with --help for more information.\n");
    EXPECT_TRUE(rawListXattrs(path).empty());
}

TEST_F(SettypeCommand, UnchangeableFileAndSymbolicLinkFail)
{
    std::string locked = addFile("locked.mp3");
    ASSERT_TRUE(makeUnchangeable(locked));
    std::string target = addFile("real.mp3");
    ASSERT_EQ(symlink("real.mp3", fDir.file("link.mp3").c_str()), 0);

    // Both files fail, in the order given, so the first message must open the error output and the
    // second must close it.
    ToolResult result = attr({"settype", "audio/x-mpeg", "locked.mp3", "link.mp3"});
    EXPECT_EQ(result.status, 1);
    EXPECT_TRUE(result.err.starts_with("stampel-attr: could not set the type of 'locked.mp3': "))
        << result.err;
    EXPECT_TRUE(result.err.ends_with(
        "stampel-attr: could not set the type of 'link.mp3': Operation not permitted\n"))
        << result.err;
    // Two line ends mean one message for each file and nothing between them.
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 2);
    EXPECT_TRUE(rawListXattrs(locked).empty());
    // The link's target stays bare, so the type was not written through the link.
    EXPECT_TRUE(rawListXattrs(target).empty());
}
