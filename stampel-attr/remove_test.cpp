// stampel-attr remove, run end to end.
#include <unistd.h>

#include <algorithm>

#include "stampel-attr/tool_fixture.h"
#include "testing/raw_xattr.h"

namespace {

using RemoveCommand = StampelAttrTest;

}  // namespace

// The tests plant attributes with raw xattr calls, run the tool, and read the raw xattrs back, so
// an error in the tool's own name handling cannot cancel itself out. Exit status, messages and
// what is left on disk are checked together.
TEST_F(RemoveCommand, RemovesOnlyTheNamedAttribute)
{
    std::string path = addFile("song.mp3");
    rawSetXattr(path, "user.haiku.Audio:Title", stringValue("T"));
    // On disk a '/' in an attribute name is stored as "%\", so "a/b" means the xattr "a%\b". The
    // xattr literally named "a/b" is a decoy that must survive.
    rawSetXattr(path, "user.haiku.a/b", stringValue("not the escaped one"));
    rawSetXattr(path, "user.haiku.a%\\b", stringValue("escaped"));
    ToolResult result = attr({"remove", "a/b", "song.mp3"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "");
    std::vector<std::string> names = rawListXattrs(path);
    // Sorted because the listing order is not fixed; 'A' sorts before 'a'.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"user.haiku.Audio:Title", "user.haiku.a/b"}));
}

TEST_F(RemoveCommand, MissingAttributeOrFileFailsTheOthersAreDone)
{
    rawSetXattr(addFile("a.mp3"), "user.haiku.Audio:Title", stringValue("A"));
    addFile("none.mp3");
    std::string b = addFile("b.mp3");
    rawSetXattr(b, "user.haiku.Audio:Title", stringValue("B"));
    // b.mp3 stands after both failing files, so its removal shows that the run went on past them.
    ToolResult result = attr({"remove", "Audio:Title", "a.mp3", "none.mp3", "missing.mp3", "b.mp3"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err,
              "stampel-attr: 'none.mp3' has no attribute 'Audio:Title'\n"
              "stampel-attr: could not find 'missing.mp3': No such file or directory\n");
    EXPECT_TRUE(rawListXattrs(fDir.file("a.mp3")).empty());
    EXPECT_TRUE(rawListXattrs(b).empty());
}

TEST_F(RemoveCommand, UnchangeableFileKeepsItsAttribute)
{
    std::string path = addFile("locked.mp3");
    rawSetXattr(path, "user.haiku.Audio:Title", stringValue("T"));
    // Without this the removal would succeed, so a failed setup ends the test here.
    ASSERT_TRUE(makeUnchangeable(path));
    ToolResult result = attr({"remove", "Audio:Title", "locked.mp3"});
    EXPECT_EQ(result.status, 1);
    EXPECT_TRUE(result.err.starts_with(
        "stampel-attr: could not remove attribute 'Audio:Title' of 'locked.mp3': "))
        << result.err;
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1);
    EXPECT_EQ(rawGetXattr(path, "user.haiku.Audio:Title"), stringValue("T"));
}

TEST_F(RemoveCommand, SymbolicLinkIsNotFollowed)
{
    std::string target = addFile("real.mp3");
    rawSetXattr(target, "user.haiku.Audio:Title", stringValue("T"));
    ASSERT_EQ(symlink("real.mp3", fDir.file("link.mp3").c_str()), 0);
    ToolResult result = attr({"remove", "Audio:Title", "link.mp3"});
    // Linux refuses user.* xattrs on a symbolic link itself with EPERM, so this error shows that
    // the link was addressed, not its target.
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err,
              "stampel-attr: could not remove attribute 'Audio:Title' of 'link.mp3': "
              "Operation not permitted\n");
    EXPECT_EQ(rawGetXattr(target, "user.haiku.Audio:Title"), stringValue("T"));
}
