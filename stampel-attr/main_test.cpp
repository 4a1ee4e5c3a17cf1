// stampel-attr as a whole, run end to end: the subcommand table, help,
// usage errors, and what no subcommand may do.
#include <sys/stat.h>

#include "stampel-attr/tool_fixture.h"
#include "testing/mpeg_frames.h"
#include "testing/raw_xattr.h"

namespace {

using StampelAttrCommand = StampelAttrTest;

// The line that CLI11 puts after the message of a parse error. Messages the tool prints by itself
// do not have it.
const char* const kMoreInformation = "Run with --help for more information.\n";

}  // namespace

TEST_F(StampelAttrCommand, EverySubcommandHasItsHelp)
{
    const std::vector<std::pair<std::string, std::string>> usages = {
        {"list", "Usage: stampel-attr list [OPTIONS] FILE...\n"},
        {"get", "Usage: stampel-attr get [OPTIONS] NAME FILE...\n"},
        {"set", "Usage: stampel-attr set [OPTIONS] NAME VALUE FILE...\n"},
        {"remove", "Usage: stampel-attr remove [OPTIONS] NAME FILE...\n"},
        {"settype", "Usage: stampel-attr settype [OPTIONS] TYPE FILE...\n"},
    };
    // The description comes before the usage line, hence the search for a newline and the usage
    // inside the text instead of a comparison of the whole. CLI11 reports a request for help as a
    // parse error, which the tool has to turn into status 0.
    for (const auto& [name, usage] : usages) {
        for (const char* option : {"--help", "-h"}) {
            ToolResult result = attr({name, option});
            EXPECT_EQ(result.status, 0) << name;
            EXPECT_EQ(result.err, "") << name;
            EXPECT_NE(result.out.find("\n" + usage), std::string::npos) << result.out;
        }
    }
    ToolResult top = attr({"--help"});
    EXPECT_EQ(top.status, 0);
    EXPECT_NE(top.out.find("\nUsage: stampel-attr [OPTIONS] SUBCOMMAND\n"), std::string::npos);
    // The spaces around the name keep "set" from being found in the entry of "settype".
    for (const auto& [name, usage] : usages)
        EXPECT_NE(top.out.find("\n  " + name + " "), std::string::npos) << name;
}

TEST_F(StampelAttrCommand, VersionIsOneLineAndSuccess)
{
    // The second case names a file that does not exist. The version has to win before the
    // subcommand runs, so no message about that file may appear.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--version"}, {"--version", "list", "missing.mp3"}}) {
        ToolResult result = attr(args);
        EXPECT_EQ(result.status, 0);
        // STAMPEL_VERSION is a string literal, which the compiler joins with its neighbours.
        EXPECT_EQ(result.out, "stampel-attr " STAMPEL_VERSION "\n");
        EXPECT_EQ(result.err, "");
    }
}

TEST_F(StampelAttrCommand, UsageErrorsExitWithTwoAndDoNothing)
{
    std::string path = addFile("song.mp3");
    rawSetXattr(path, "user.haiku.Audio:Title", stringValue("T"));
    // These errors all come from CLI11, which has different exit codes for them; the tool folds
    // them into 2. An option unknown at the top level, such as --verbose, is skipped by the check
    // of the subcommand name and so is left to CLI11 to report.
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{}, "A subcommand is required\n"},
        {{"list"}, "FILE is required\n"},
        {{"get", "Audio:Title"}, "FILE is required\n"},
        {{"get", "-l", "Audio:Title", "song.mp3"}, "The following argument was not expected: -l\n"},
        {{"remove", "Audio:Title"}, "FILE is required\n"},
        {{"set", "Audio:Title", "X"}, "FILE is required\n"},
        {{"set", "-t"}, "--type: 1 required TEXT:{string,int32} missing\n"},
        {{"settype"}, "TYPE is required\n"},
        {{"--verbose", "list", "song.mp3"}, "The following argument was not expected: --verbose\n"},
    };
    for (const auto& [args, message] : cases) {
        ToolResult result = attr(args);
        EXPECT_EQ(result.status, 2) << message;
        EXPECT_EQ(result.out, "") << message;
        EXPECT_EQ(result.err, message + kMoreInformation);
    }
    // Some of the cases name a command that would change the title, had it run.
    EXPECT_EQ(rawGetXattr(path, "user.haiku.Audio:Title"), stringValue("T"));
}

TEST_F(StampelAttrCommand, AnUnknownSubcommandNamesItselfAndTheNearestOne)
{
    std::string path = addFile("song.mp3");
    rawSetXattr(path, "user.haiku.Audio:Title", stringValue("T"));
    // The name is checked before CLI11 parses anything, so a request for help before or after the
    // wrong word does not hide the mistake. Options are skipped in the search, which makes "quer"
    // the word that counts after -h. Control bytes in the word are escaped in the message.
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"lst", "song.mp3"}, "unknown subcommand 'lst': did you mean 'list'?"},
        {{"-h", "quer"}, "unknown subcommand 'quer': did you mean 'query'?"},
        {{"mimest", "--help"}, "unknown subcommand 'mimest': did you mean 'mimeset'?"},
        {{"rmove", "Audio:Title", "song.mp3"}, "unknown subcommand 'rmove': did you mean 'remove'?"},
        {{"set\x1b[2J"}, "unknown subcommand 'set\\x1b[2J': did you mean 'set'?"},
    };
    for (const auto& [args, message] : cases) {
        ToolResult result = attr(args);
        EXPECT_EQ(result.status, 2) << message;
        EXPECT_EQ(result.out, "") << message;
        // This message is the tool's own, so the line about --help does not follow it.
        EXPECT_EQ(result.err, "stampel-attr: " + message + "\n");
    }
    EXPECT_EQ(rawGetXattr(path, "user.haiku.Audio:Title"), stringValue("T"));
}

TEST_F(StampelAttrCommand, SubcommandNamesAndNegativeNumbersAreArgumentsAfterTheSubcommand)
{
    std::string path = addFile("list");
    // The first word, "set", settles the subcommand. After it "get" is an attribute name, "list" a
    // file, and -12 a value rather than an unknown option.
    ToolResult set = attr({"set", "-t", "int32", "get", "-12", "list"});
    EXPECT_EQ(set.status, 0);
    EXPECT_EQ(set.err, "");
    EXPECT_EQ(rawGetXattr(path, "user.haiku.get"), int32Value(-12));
    ToolResult get = attr({"get", "get", "list"});
    EXPECT_EQ(get.out, "-12\n");
}

TEST_F(StampelAttrCommand, OutputThatCannotBeWrittenFails)
{
    rawSetXattr(addFile("song.mp3"), "user.haiku.Audio:Title", stringValue("T"));
    // The shell is needed for the redirection alone, and exec puts the tool in its place, so the
    // status is the tool's own. Writes to /dev/full fail with ENOSPC. Such short output waits in
    // the buffer of stdout, so the failure shows only when the tool flushes at the end.
    ToolResult result = runTool("/bin/sh", {"-c", std::string("exec '") + STAMPEL_ATTR_BINARY
                                                      + "' list song.mp3 >/dev/full"},
                                fDir.path());
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "stampel-attr: could not write standard output: No space left on device\n");
}

TEST_F(StampelAttrCommand, NoSubcommandChangesTheContentOfAFile)
{
    std::string content = mpegFrames(FrameSpec{}, 20);
    std::string path = addFile("song.mp3", content);
    struct stat before;
    ASSERT_EQ(stat(path.c_str(), &before), 0);
    // The order matters: the title has to be set before it can be read and removed, or those
    // commands would not end with status 0.
    const std::vector<std::vector<std::string>> commands = {
        {"set", "Audio:Title", "T", "song.mp3"},
        {"set", "-t", "int32", "Audio:Year", "1999", "song.mp3"},
        {"settype", "audio/x-mpeg", "song.mp3"},
        {"list", "-l", "song.mp3"},
        {"get", "Audio:Title", "song.mp3"},
        {"remove", "Audio:Title", "song.mp3"},
    };
    for (const auto& command : commands)
        EXPECT_EQ(attr(command).status, 0) << command[0];
    struct stat after;
    ASSERT_EQ(stat(path.c_str(), &after), 0);
    EXPECT_EQ(readFile(path), content);
    EXPECT_EQ(after.st_size, before.st_size);
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    // Comparing the nanoseconds too catches a rewrite with the same content within the same
    // second, which neither the content nor the size would show. Changing an attribute moves the
    // change time of a file, not this one.
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
}
