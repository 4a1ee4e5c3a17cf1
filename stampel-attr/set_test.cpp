// stampel-attr set, run end to end.
#include <unistd.h>

#include <algorithm>

#include "stampel-attr/tool_fixture.h"
#include "testing/raw_xattr.h"

namespace {

using SetCommand = StampelAttrTest;

}  // namespace

// The tests run the set command on fresh files and compare the raw xattrs with separately built
// values, so type, bytes and escaped name are all checked on disk. They tell two kinds of failure
// apart: a bad command line exits with 2 before any file is touched, while a file that cannot be
// written exits with 1 and leaves the others to be done.
TEST_F(SetCommand, WritesStringsAsCstrAndInt32AsLong)
{
    std::string path = addFile("song.mp3");
    // The cases share one file but use different attribute names, so none hides another's result.
    // An empty text still stores its NUL. A negative number must be taken as VALUE, not as an
    // option, and -t also works after VALUE because the number is checked once the whole line is
    // read. After "--" even "-dash-" is a plain value. In names '/' becomes "%\" and '%' is
    // doubled, so "a/b%c" is stored as "a%\b%%c".
    const std::vector<std::pair<std::vector<std::string>, std::pair<std::string, std::string>>>
        cases = {
            {{"Audio:Title", "Song"}, {"user.haiku.Audio:Title", stringValue("Song")}},
            {{"-t", "string", "Audio:Genre", ""}, {"user.haiku.Audio:Genre", stringValue("")}},
            {{"-t", "int32", "Audio:Year", "1999"}, {"user.haiku.Audio:Year", int32Value(1999)}},
            {{"--type=int32", "Audio:Track", "-5"}, {"user.haiku.Audio:Track", int32Value(-5)}},
            {{"Audio:Rating", "-2147483648", "-t", "int32"},
             {"user.haiku.Audio:Rating", int32Value(INT32_MIN)}},
            {{"--", "a/b%c", "-dash-"}, {"user.haiku.a%\\b%%c", stringValue("-dash-")}},
        };
    for (const auto& [args, expected] : cases) {
        std::vector<std::string> command = {"set"};
        command.insert(command.end(), args.begin(), args.end());
        // The file goes last in each command, so it also lands behind a trailing -t or a "--".
        command.push_back("song.mp3");
        ToolResult result = attr(command);
        EXPECT_EQ(result.status, 0) << args[0];
        EXPECT_EQ(result.out, "") << args[0];
        EXPECT_EQ(result.err, "") << args[0];
        EXPECT_EQ(rawGetXattr(path, expected.first), expected.second) << args[0];
    }
}

TEST_F(SetCommand, ReplacesAValueOfAnyTypeWhole)
{
    std::string path = addFile("song.mp3");
    // This text takes 18 bytes with its NUL and an int32 takes 4, so a write that did not cut the
    // old value would leave a tail behind.
    rawSetXattr(path, "user.haiku.Audio:Year", stringValue("a long text value"));
    EXPECT_EQ(attr({"set", "-t", "int32", "Audio:Year", "2001", "song.mp3"}).status, 0);
    EXPECT_EQ(rawGetXattr(path, "user.haiku.Audio:Year"), int32Value(2001));
    // "two" and its NUL are 4 bytes, as many as the int32 before, so here the type has to change
    // while the length stays.
    EXPECT_EQ(attr({"set", "Audio:Year", "two", "song.mp3"}).status, 0);
    EXPECT_EQ(rawGetXattr(path, "user.haiku.Audio:Year"), stringValue("two"));
}

TEST_F(SetCommand, EveryFileIsWrittenAMissingOneFails)
{
    std::string a = addFile("a.mp3");
    std::string b = addFile("b.mp3");
    // The missing file stands in the middle, so b.mp3 shows that the loop goes on after a failure.
    ToolResult result = attr({"set", "Audio:Album", "Album", "a.mp3", "missing.mp3", "b.mp3"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "stampel-attr: could not find 'missing.mp3': No such file or directory\n");
    EXPECT_EQ(rawGetXattr(a, "user.haiku.Audio:Album"), stringValue("Album"));
    EXPECT_EQ(rawGetXattr(b, "user.haiku.Audio:Album"), stringValue("Album"));
}

TEST_F(SetCommand, BadValueTypeOrNameIsAUsageErrorAndWritesNothing)
{
    std::string path = addFile("song.mp3");
    // The numbers 2147483648 and -2147483649 lie one step outside the int32 range at either end. A
    // leading blank, a hex prefix and an empty text are refused too. Control bytes in a refused
    // value come back escaped, so the message stays on one line.
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"-t", "int32", "Audio:Year", "x"}, "VALUE: 'x' is not a decimal int32 number\n"},
        {{"-t", "int32", "Audio:Year", "2147483648"},
         "VALUE: '2147483648' is not a decimal int32 number\n"},
        {{"-t", "int32", "Audio:Year", "-2147483649"},
         "VALUE: '-2147483649' is not a decimal int32 number\n"},
        {{"-t", "int32", "Audio:Year", " 5"}, "VALUE: ' 5' is not a decimal int32 number\n"},
        {{"-t", "int32", "Audio:Year", "0x10"}, "VALUE: '0x10' is not a decimal int32 number\n"},
        {{"-t", "int32", "Audio:Year", "5\n\x1b[2J"},
         "VALUE: '5\\n\\x1b[2J' is not a decimal int32 number\n"},
        {{"-t", "int32", "Audio:Year", ""}, "VALUE: '' is not a decimal int32 number\n"},
        {{"-t", "long", "Audio:Year", "5"}, "--type: long not in {string,int32}\n"},
        {{"", "value"}, "NAME: an attribute name cannot be empty\n"},
    };
    for (const auto& [args, message] : cases) {
        std::vector<std::string> command = {"set"};
        command.insert(command.end(), args.begin(), args.end());
        command.push_back("song.mp3");
        ToolResult result = attr(command);
        // Status 2 marks a usage error; a failure on a single file gives 1.
        EXPECT_EQ(result.status, 2) << message;
        EXPECT_EQ(result.out, "") << message;
        EXPECT_EQ(result.err, message + "Run with --help for more information.\n");
    }
    // Checked once after the loop, since a write by any of the cases would still show here.
    EXPECT_TRUE(rawListXattrs(path).empty());
}

TEST_F(SetCommand, UnchangeableFileFailsAndTheOthersAreWritten)
{
    std::string locked = addFile("locked.mp3");
    // The old value has to be in place before the file is made unchangeable.
    rawSetXattr(locked, "user.haiku.Audio:Title", stringValue("Old"));
    ASSERT_TRUE(makeUnchangeable(locked));
    std::string open = addFile("open.mp3");

    ToolResult result = attr({"set", "Audio:Title", "New", "locked.mp3", "open.mp3"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    // Only the start is compared; the system's reason after the colon is left open.
    EXPECT_TRUE(result.err.starts_with(
        "stampel-attr: could not write attribute 'Audio:Title' of 'locked.mp3': "))
        << result.err;
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1);
    EXPECT_EQ(rawGetXattr(locked, "user.haiku.Audio:Title"), stringValue("Old"));
    EXPECT_EQ(rawGetXattr(open, "user.haiku.Audio:Title"), stringValue("New"));
}

TEST_F(SetCommand, SymbolicLinkIsNotFollowed)
{
    std::string target = addFile("real.mp3");
    ASSERT_EQ(symlink("real.mp3", fDir.file("link.mp3").c_str()), 0);
    ToolResult result = attr({"set", "Audio:Title", "T", "link.mp3"});
    EXPECT_EQ(result.status, 1);
    // The error comes from the link itself, which cannot carry user.* xattrs on Linux. Had the
    // link been followed, the write to real.mp3 would have succeeded.
    EXPECT_EQ(result.err,
              "stampel-attr: could not write attribute 'Audio:Title' of 'link.mp3': "
              "Operation not permitted\n");
    EXPECT_TRUE(rawListXattrs(target).empty());
}

TEST_F(SetCommand, WhatItWritesStampelLeavesAloneWithoutForce)
{
    std::string path = addFile("Band - Song.mp3");
    // stampel turns away a file it does not take for audio, and then the value would survive for
    // the wrong reason.
    setStoredType(path);
    ASSERT_EQ(attr({"set", "-t", "int32", "Audio:Year", "1984", "Band - Song.mp3"}).status, 0);
    // An empty error output shows that stampel did not refuse the file, which gives the next check
    // its meaning.
    ASSERT_EQ(stampel({"-m", "Band - Song.mp3"}).err, "");
    EXPECT_EQ(rawGetXattr(path, "user.haiku.Audio:Year"), int32Value(1984));
}
