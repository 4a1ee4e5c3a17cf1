// stampel-attr list, run end to end, as lines and as JSON.
#include <unistd.h>

#include <algorithm>
#include <map>
#include <optional>

#include <nlohmann/json.hpp>

#include "platform/storage/attribute_layout.h"
#include "stampel-attr/tool_fixture.h"
#include "testing/lossless_text.h"
#include "testing/mpeg_frames.h"
#include "testing/raw_xattr.h"

namespace {

using ListCommand = StampelAttrTest;

}  // namespace

TEST_F(ListCommand, ShowsEveryTypedAttributeSortedByName)
{
    std::string path = addFile("song.mp3");
    // The attributes are written as raw extended attributes, behind the tool's back, so the test
    // fixes the layout on disk as well: the prefix "user.haiku." before the name, and the type
    // code before the data.
    rawSetXattr(path, "user.haiku.Audio:Year", int32Value(-1999));
    rawSetXattr(path, "user.haiku.Audio:Artist", stringValue("Band"));
    // 0x4D494D53 is "MIMS" in ASCII, the code that the listing prints as text.
    rawSetXattr(path, "user.haiku.BEOS:TYPE", typedValue(0x4D494D53, std::string("audio/x-mpeg\0", 13)));
    rawSetXattr(path, "user.haiku.raw", typedValue(0x00000001, "\x01\xff"));
    rawSetXattr(path, "user.haiku.Audio:Cover", typedValue(0x52415754, std::string("\x00\x10", 2)));
    rawSetXattr(path, "user.haiku.a%\\b", stringValue("slash"));
    // Extended attributes outside the typed ones are no attributes here.
    rawSetXattr(path, "user.mime_type", "audio/mpeg");
    rawSetXattr(path, "user.comment", "plain");

    ToolResult result = attr({"list", "song.mp3"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    // The order is that of the bytes, so capitals precede small letters and BEOS:TYPE comes before
    // a/b. The code 0x00000001 is not printable and is shown as a hex number.
    EXPECT_EQ(result.out,
              "Audio:Artist\tCSTR\tBand\n"
              "Audio:Cover\tRAWT\t0010\n"
              "Audio:Year\tLONG\t-1999\n"
              "BEOS:TYPE\tMIMS\taudio/x-mpeg\n"
              "a/b\tCSTR\tslash\n"
              "raw\t0x00000001\t01ff\n");
}

TEST_F(ListCommand, LongValuesAreCutUnlessLong)
{
    std::string path = addFile("song.mp3");
    // 100 characters are well above the 64 at which text is cut.
    std::string comment(100, 'c');
    rawSetXattr(path, "user.haiku.Audio:Comment", stringValue(comment));
    rawSetXattr(path, "user.haiku.blob", typedValue(0x424C4F42, std::string(40, '\x7f')));

    // Hex is cut at 64 digits, which are 32 bytes of two digits each. The value has 40 bytes, so
    // the whole form has eight more pairs.
    std::string shortHex;
    for (int i = 0; i < 32; i++)
        shortHex += "7f";
    std::string longHex = shortHex + "7f7f7f7f7f7f7f7f";
    ToolResult cut = attr({"list", "song.mp3"});
    // The dots come on top of the 64 characters and are not counted among them.
    EXPECT_EQ(cut.out, "Audio:Comment\tCSTR\t" + std::string(64, 'c') + "...\n"
                       "blob\tBLOB\t" + shortHex + "...\n");
    for (const char* option : {"-l", "--long"}) {
        ToolResult whole = attr({"list", option, "song.mp3"});
        EXPECT_EQ(whole.status, 0);
        EXPECT_EQ(whole.out, "Audio:Comment\tCSTR\t" + comment + "\n"
                             "blob\tBLOB\t" + longHex + "\n");
    }
}

TEST_F(ListCommand, HostileNamesAndValuesCannotDriveTheTerminal)
{
    // The path, the name and the value each carry an escape sequence, as each is printed by a call
    // of its own and has to be escaped there.
    std::string path = addFile("evil\x1b[2J.mp3");
    rawSetXattr(path, "user.haiku.Audio:Title", stringValue("\x1b]0;owned\x07line\nbreak\ttab"));
    // The literal is split after \x9b because the compiler would otherwise take the following 1 as
    // another hex digit.
    rawSetXattr(path, "user.haiku.name\x1b[31m\n", stringValue("\xc2\x9b" "1m\xff"));
    // This file has no attributes and prints nothing. It is there to make two arguments, which
    // brings the path to the front of each line.
    addFile("plain.mp3");

    ToolResult result = attr({"list", "evil\x1b[2J.mp3", "plain.mp3"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out,
              "evil\\x1b[2J.mp3\tAudio:Title\tCSTR\t\\x1b]0;owned\\x07line\\nbreak\\ttab\n"
              "evil\\x1b[2J.mp3\tname\\x1b[31m\\n\tCSTR\t\\xc2\\x9b1m\\xff\n");
    // Messages on standard error have to escape the path too, even for a file that was never
    // found.
    ToolResult missing = attr({"list", "gone\x1b[2J"});
    EXPECT_EQ(missing.err, "stampel-attr: could not find 'gone\\x1b[2J': No such file or directory\n");
}

TEST_F(ListCommand, SeveralFilesNameEachLineAFileWithoutAttributesPrintsNothing)
{
    rawSetXattr(addFile("a.mp3"), "user.haiku.Audio:Title", stringValue("A"));
    addFile("empty.mp3");
    std::string b = addFile("b.mp3");
    rawSetXattr(b, "user.haiku.Audio:Title", stringValue("B"));
    rawSetXattr(b, "user.haiku.Audio:Track", int32Value(2));

    ToolResult result = attr({"list", "a.mp3", "empty.mp3", "b.mp3"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    // Files come in the order of the arguments, and the names are sorted within each file.
    // empty.mp3 leaves no trace, neither a line nor a message.
    EXPECT_EQ(result.out,
              "a.mp3\tAudio:Title\tCSTR\tA\n"
              "b.mp3\tAudio:Title\tCSTR\tB\n"
              "b.mp3\tAudio:Track\tLONG\t2\n");

    // Having no attributes is no failure. The hint at -r stays away as well, since it is meant for
    // directories.
    ToolResult alone = attr({"list", "empty.mp3"});
    EXPECT_EQ(alone.status, 0);
    EXPECT_EQ(alone.out, "");
    EXPECT_EQ(alone.err, "");
}

TEST_F(ListCommand, MissingFileIsReportedAndTheOthersAreListed)
{
    rawSetXattr(addFile("a.mp3"), "user.haiku.Audio:Title", stringValue("A"));
    ToolResult result = attr({"list", "missing.mp3", "a.mp3"});
    EXPECT_EQ(result.status, 1);
    // The prefix depends on the number of arguments, not on how many files were found, so a.mp3 is
    // named although it is the one file listed.
    EXPECT_EQ(result.out, "a.mp3\tAudio:Title\tCSTR\tA\n");
    EXPECT_EQ(result.err, "stampel-attr: could not find 'missing.mp3': No such file or directory\n");
}

TEST_F(ListCommand, BrokenAttributeIsReportedAndTheRestListed)
{
    std::string path = addFile("song.mp3");
    rawSetXattr(path, "user.haiku.Audio:Album", stringValue("Album"));
    // These two values are written without typedValue(), so they lack a proper type code: two
    // bytes and none at all, where a code takes four.
    rawSetXattr(path, "user.haiku.Short", std::string("ab"));
    rawSetXattr(path, "user.haiku.Empty", std::string());
    ToolResult result = attr({"list", "song.mp3"});
    EXPECT_EQ(result.status, 1);
    // A broken attribute costs only itself: the rest is still printed, while the exit status tells
    // that something is missing.
    EXPECT_EQ(result.out, "Audio:Album\tCSTR\tAlbum\n");
    // The attributes are read in the order of their sorted names, so Empty is reported before
    // Short although it was written after it.
    EXPECT_EQ(result.err,
              "stampel-attr: could not read attribute 'Empty' of 'song.mp3': Bad message\n"
              "stampel-attr: could not read attribute 'Short' of 'song.mp3': Bad message\n");
}

TEST_F(ListCommand, SymbolicLinkIsTheLinkNotItsTarget)
{
    std::string target = addFile("real.mp3");
    rawSetXattr(target, "user.haiku.Audio:Title", stringValue("Real"));
    ASSERT_EQ(symlink("real.mp3", fDir.file("link.mp3").c_str()), 0);
    // The target does not exist. A tool that followed links would report this one as not found.
    ASSERT_EQ(symlink("nowhere.mp3", fDir.file("dangling.mp3").c_str()), 0);
    // The title of real.mp3 must not show up under the link, and the dangling link counts as
    // present, because the link itself is there.
    ToolResult result = attr({"list", "link.mp3", "dangling.mp3"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "");
}

TEST_F(ListCommand, ShowsWhatStampelWrote)
{
    std::string path = addFile("Band - Song.mp3", mpegFrames(FrameSpec{}, 20));
    setStoredType(path);
    ToolResult tagged = stampel({"-m", "Band - Song.mp3"});
    ASSERT_EQ(tagged.err, "");
    // Makes sure that stampel stored a year, so that the 0 expected below is a value read from the
    // file and not one that the listing made up.
    ASSERT_TRUE(rawGetXattr(path, "user.haiku.Audio:Year").has_value());

    ToolResult result = attr({"list", "Band - Song.mp3"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    // Artist and title are the two halves of the file name.
    EXPECT_EQ(result.out,
              "Audio:Artist\tCSTR\tBand\n"
              "Audio:Title\tCSTR\tSong\n"
              "Audio:Year\tLONG\t0\n"
              "BEOS:TYPE\tMIMS\taudio/x-mpeg\n");
}

TEST_F(ListCommand, JsonIsOneLinePerFileWholeValues)
{
    std::string song = addFile("song.mp3");
    rawSetXattr(song, "user.haiku.Audio:Year", int32Value(1999));
    rawSetXattr(song, "user.haiku.Audio:Comment", stringValue(std::string(100, 'c')));
    rawSetXattr(song, "user.haiku.BEOS:TYPE", typedValue(0x4D494D53, std::string("audio/x-mpeg\0", 13)));
    addFile("empty.mp3");
    // The second set of arguments mixes options and files and adds -l. Both give the same output,
    // as JSON values are whole with or without it.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"list", "--json", "song.mp3", "empty.mp3"},
          std::vector<std::string>{"list", "song.mp3", "-l", "empty.mp3", "--json"}}) {
        ToolResult result = attr(args);
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.err, "");
        // The 100 characters are not cut, the year is a bare number, and empty.mp3 gets a line
        // with an empty array where the plain form prints nothing.
        EXPECT_EQ(result.out,
                  R"({"path":"song.mp3","attributes":[)"
                  R"({"name":"Audio:Comment","type":"CSTR","value":")" + std::string(100, 'c') + R"("},)"
                  R"({"name":"Audio:Year","type":"LONG","value":1999},)"
                  R"({"name":"BEOS:TYPE","type":"MIMS","value":"audio/x-mpeg"}]})" "\n"
                  R"({"path":"empty.mp3","attributes":[]})" "\n");
    }
}

TEST_F(ListCommand, JsonReportsFailuresLikeTheLines)
{
    std::string path = addFile("song.mp3");
    rawSetXattr(path, "user.haiku.Audio:Album", stringValue("Album"));
    rawSetXattr(path, "user.haiku.Short", std::string("ab"));
    ASSERT_EQ(symlink("song.mp3", fDir.file("link.mp3").c_str()), 0);
    ToolResult result = attr({"list", "--json", "missing.mp3", "song.mp3", "link.mp3"});
    EXPECT_EQ(result.status, 1);
    // A line of JSON stands for each file whose names could be read. The missing file has none,
    // song.mp3 keeps its good attribute and leaves out the broken one, and the link is listed as
    // itself with an empty array.
    EXPECT_EQ(result.out,
              R"({"path":"song.mp3","attributes":[{"name":"Audio:Album","type":"CSTR","value":"Album"}]})"
              "\n"
              R"({"path":"link.mp3","attributes":[]})" "\n");
    EXPECT_EQ(result.err,
              "stampel-attr: could not find 'missing.mp3': No such file or directory\n"
              "stampel-attr: could not read attribute 'Short' of 'song.mp3': Bad message\n");
}

// File names take every byte but NUL and '/', attribute names every byte
// but NUL, values every byte: all of them come back from the JSON whole.
TEST_F(ListCommand, JsonGivesBackEveryByteOfPathsNamesAndValues)
{
    std::string fileName;
    // Leaving out 0 and the slash gives 254 bytes, which fits the limit of 255 that Linux file
    // systems commonly set for a file name.
    for (int value = 1; value < 256; value++) {
        if (value != '/')
            fileName += static_cast<char>(value);
    }
    // One attribute name cannot hold all the bytes, since Linux allows 255 for the name of an
    // extended attribute and the prefix takes 11 of them. The first part has the values 1 to 121
    // without the slash, the second the other 134 and the slash.
    std::string firstName = fileName.substr(0, 120);
    std::string secondName = fileName.substr(120) + "/";
    std::string everyByte(1, '\0');
    // The NUL, the 254 bytes of the file name and the slash make 256, each value once.
    everyByte += fileName + "/";
    std::string path = addFile(fileName);
    rawSetXattr(path, encodeAttributeName(firstName), stringValue(everyByte));
    rawSetXattr(path, encodeAttributeName(secondName),
                typedValue(0x4D494D53, everyByte + '\0'));

    ToolResult result = attr({"list", "--json", "--", fileName});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    // The path, the first name and both values contain a newline. A single one in the output shows
    // that those were escaped and that only the end of the line is left.
    ASSERT_EQ(std::count(result.out.begin(), result.out.end(), '\n'), 1) << result.out;
    nlohmann::json parsed = nlohmann::json::parse(result.out);
    EXPECT_EQ(fromLosslessText(parsed["path"].get<std::string>()), fileName);
    ASSERT_EQ(parsed["attributes"].size(), 2u) << result.out;
    // Collecting the pairs in a map keeps the comparison free of the order in which the attributes
    // are listed.
    std::map<std::string, std::string> values;
    for (const nlohmann::json& attribute : parsed["attributes"]) {
        std::optional<std::string> name = fromLosslessText(attribute["name"].get<std::string>());
        std::optional<std::string> value = fromLosslessText(attribute["value"].get<std::string>());
        // Both must have decoded before they are dereferenced below. The arguments of dump() make
        // the failure message pure ASCII, so that odd bytes do not garble it.
        ASSERT_TRUE(name && value) << attribute.dump(-1, ' ', true);
        values[*name] = *value;
    }
    EXPECT_EQ(values, (std::map<std::string, std::string>{{firstName, everyByte},
                                                          {secondName, everyByte}}));
}

// With -r a folder is walked as stampel -r walks one: every file below it,
// each line naming its file, and links never followed.
TEST_F(ListCommand, RecursiveWalksFoldersAndNamesEachFile)
{
    makeDirectories(fDir.file("music/sub/deeper"));
    makeDirectories(fDir.file("outside"));
    rawSetXattr(addFile("music/a.mp3"), "user.haiku.Audio:Title", stringValue("A"));
    rawSetXattr(addFile("music/sub/b.mp3"), "user.haiku.Audio:Year", int32Value(1999));
    rawSetXattr(addFile("music/sub/deeper/c.mp3"), "user.haiku.Audio:Title", stringValue("C"));
    addFile("music/sub/none.mp3");
    rawSetXattr(addFile("outside/d.mp3"), "user.haiku.Audio:Title", stringValue("Outside"));
    ASSERT_EQ(symlink("../outside", fDir.file("music/sub/link").c_str()), 0);
    rawSetXattr(addFile("single.mp3"), "user.haiku.Audio:Title", stringValue("Single"));

    // A plain file is accepted beside a folder under -r and is listed under the path it was given.
    ToolResult result = attr({"list", "-r", "music", "single.mp3"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    // The lines are sorted first because a walk meets the entries of a folder in no order the test
    // could rely on.
    EXPECT_EQ(sortedLines(result.out),
              "music/a.mp3\tAudio:Title\tCSTR\tA\n"
              "music/sub/b.mp3\tAudio:Year\tLONG\t1999\n"
              "music/sub/deeper/c.mp3\tAudio:Title\tCSTR\tC\n"
              "single.mp3\tAudio:Title\tCSTR\tSingle\n");

    result = attr({"list", "-r", "--json", "music"});
    // JSON shows more of the walk than the lines do: none.mp3 and the link appear with empty
    // arrays. The folders music, sub and deeper get no entry of their own.
    EXPECT_EQ(sortedLines(result.out),
              R"({"path":"music/a.mp3","attributes":[{"name":"Audio:Title","type":"CSTR","value":"A"}]})" "\n"
              R"({"path":"music/sub/b.mp3","attributes":[{"name":"Audio:Year","type":"LONG","value":1999}]})" "\n"
              R"({"path":"music/sub/deeper/c.mp3","attributes":[{"name":"Audio:Title","type":"CSTR","value":"C"}]})" "\n"
              R"({"path":"music/sub/link","attributes":[]})" "\n"
              R"({"path":"music/sub/none.mp3","attributes":[]})" "\n");

    // Without -r a folder is a node like any other: its own attributes;
    // one that has none hints at -r.
    ToolResult folder = attr({"list", "music", "single.mp3"});
    EXPECT_EQ(folder.out, "single.mp3\tAudio:Title\tCSTR\tSingle\n");
    EXPECT_EQ(folder.err, "stampel-attr: 'music' is a directory (give -r to walk it)\n");
    // The hint is advice and not an error, so the status stays 0.
    EXPECT_EQ(folder.status, 0);
    rawSetXattr(fDir.file("music"), "user.haiku.Custom:Note", stringValue("N"));
    ToolResult tagged = attr({"list", "music"});
    EXPECT_EQ(tagged.out, "Custom:Note\tCSTR\tN\n");
    // Now that the folder has an attribute to show, listing it was evidently meant, and the hint
    // is not given.
    EXPECT_EQ(tagged.err, "");
}
