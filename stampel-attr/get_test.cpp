// stampel-attr get, run end to end.
#include <unistd.h>

#include "stampel-attr/tool_fixture.h"
#include "testing/mpeg_frames.h"
#include "testing/raw_xattr.h"

namespace {

using GetCommand = StampelAttrTest;

// `count` bytes 0x01 in hex.
std::string hex01(int count)
{
    std::string hex;
    for (int i = 0; i < count; i++)
        hex += "01";
    return hex;
}

}  // namespace

TEST_F(GetCommand, PrintsTheValueAloneAndWhole)
{
    std::string path = addFile("song.mp3");
    // Long enough that a shortened value would fail the exact comparison below.
    std::string comment(100, 'c');
    rawSetXattr(path, "user.haiku.Audio:Comment", stringValue(comment));
    rawSetXattr(path, "user.haiku.Audio:Track", int32Value(-7));
    // A real tab and a real escape byte go in; the expected output has them as backslash
    // sequences, so neither reaches the terminal raw.
    rawSetXattr(path, "user.haiku.Audio:Title", stringValue("Tab\there\x1b[0m"));
    // This type is shown neither as text nor as a number, so the 40 bytes come out as 80 hex
    // digits.
    rawSetXattr(path, "user.haiku.raw", typedValue(0x00000001, std::string(40, '\x01')));

    const std::vector<std::pair<std::string, std::string>> cases = {
        {"Audio:Comment", comment + "\n"},
        {"Audio:Track", "-7\n"},
        {"Audio:Title", "Tab\\there\\x1b[0m\n"},
        {"raw", hex01(40) + "\n"},
    };
    for (const auto& [name, shown] : cases) {
        // Names are given to the tool without the "user.haiku." that the raw calls above put in
        // front.
        ToolResult result = attr({"get", name, "song.mp3"});
        EXPECT_EQ(result.status, 0) << name;
        EXPECT_EQ(result.err, "") << name;
        EXPECT_EQ(result.out, shown) << name;
    }
}

// A file that fails doesn't stop the run: b.mp3 comes after both failures and is still printed,
// while the exit status remembers them.
TEST_F(GetCommand, SeveralFilesNameEachValueAndAMissingAttributeFails)
{
    rawSetXattr(addFile("a.mp3"), "user.haiku.Audio:Artist", stringValue("A"));
    addFile("none.mp3");
    rawSetXattr(addFile("b.mp3"), "user.haiku.Audio:Artist", stringValue("B"));

    // The two failures differ in kind: none.mp3 exists but lacks the attribute, whereas
    // missing.mp3 can't be found at all, so each has its own message.
    ToolResult result = attr({"get", "Audio:Artist", "a.mp3", "none.mp3", "missing.mp3", "b.mp3"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "a.mp3\tA\nb.mp3\tB\n");
    EXPECT_EQ(result.err,
              "stampel-attr: 'none.mp3' has no attribute 'Audio:Artist'\n"
              "stampel-attr: could not find 'missing.mp3': No such file or directory\n");

    // With a single file the status is still 1, and standard output stays empty rather than
    // holding a blank line.
    ToolResult alone = attr({"get", "Audio:Artist", "none.mp3"});
    EXPECT_EQ(alone.status, 1);
    EXPECT_EQ(alone.out, "");
    EXPECT_EQ(alone.err, "stampel-attr: 'none.mp3' has no attribute 'Audio:Artist'\n");
}

TEST_F(GetCommand, BrokenAttributeIsAReadFailure)
{
    // These two bytes are stored bare, without going through stringValue as the other titles do.
    // The attribute exists but can't be decoded, so it must be reported as a failed read and not
    // as missing.
    rawSetXattr(addFile("song.mp3"), "user.haiku.Audio:Title", std::string("ab"));
    ToolResult result = attr({"get", "Audio:Title", "song.mp3"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err,
              "stampel-attr: could not read attribute 'Audio:Title' of 'song.mp3': Bad message\n");
}

TEST_F(GetCommand, SymbolicLinkHasNoneOfItsTargetsAttributes)
{
    rawSetXattr(addFile("real.mp3"), "user.haiku.Audio:Title", stringValue("Real"));
    // The target is relative to the link's own folder, so the link does resolve; had get followed
    // it, the output would be "Real".
    ASSERT_EQ(symlink("real.mp3", fDir.file("link.mp3").c_str()), 0);
    ToolResult result = attr({"get", "Audio:Title", "link.mp3"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "stampel-attr: 'link.mp3' has no attribute 'Audio:Title'\n");
}

TEST_F(GetCommand, ReadsWhatStampelWrote)
{
    std::string path = addFile("Band - Song.mp3", mpegFrames(FrameSpec{}, 20));
    setStoredType(path);
    ASSERT_EQ(stampel({"-m", "Band - Song.mp3"}).err, "");

    // The year is present with the value 0, so it is printed with status 0 and not reported as
    // missing.
    ToolResult year = attr({"get", "Audio:Year", "Band - Song.mp3"});
    EXPECT_EQ(year.status, 0);
    EXPECT_EQ(year.out, "0\n");
    ToolResult type = attr({"get", "BEOS:TYPE", "Band - Song.mp3"});
    EXPECT_EQ(type.out, "audio/x-mpeg\n");
    EXPECT_EQ(type.err, "");
}
