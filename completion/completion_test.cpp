// The bash completion scripts: they load in a plain bash without a word on
// standard error, complete what each command takes at each place, and name
// the same subcommands, options, attributes and types as the tools.
#include <algorithm>
#include <set>
#include <sstream>

#include <gtest/gtest.h>

#include "testing/id3_builders.h"
#include "testing/mpeg_frames.h"
#include "testing/raw_xattr.h"
#include "testing/run_tool.h"
#include "testing/temp_dir.h"

namespace {

using words = std::vector<std::string>;

// Sources the script in a bash that reads no start-up file, with unset
// variables as errors, sets the completion variables as bash does for a
// command line (`line`, the cursor at its end, and its `split` words,
// the last one being completed), and prints COMPREPLY one a line.
const char* const kDriver = R"(set -u
source "$1" || exit 3
function=$2
COMP_LINE=$3
COMP_POINT=${#COMP_LINE}
shift 3
COMP_WORDS=("$@")
COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
"$function" "${COMP_WORDS[0]}" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]:-}"
printf '%s\n' "${COMPREPLY[@]}"
)";

// Each completion runs in a bash of its own, so no COMPREPLY or shell variable carries over from
// one line to the next. The attr() and stampel() helpers only choose the script and its function;
// complete() does the run and gathers the replies.
class Completion : public testing::Test {
protected:
    // The names are chosen for their prefixes: "s" fits all three, "so" only song.mp3, "su" only
    // the folder sub. Another entry beginning with s would change the replies that several tables
    // expect.
    Completion()
        : fDir("completion")
    {
        // Empty files will do, since these replies depend on names and not on what the files hold.
        writeFile(fDir.file("song.mp3"), "");
        writeFile(fDir.file("sleep.txt"), "");
        makeDirectories(fDir.file("sub"));
    }

    // The sorted replies of `function` of script `command` for `line`,
    // which bash splits into `split`.
    std::set<std::string> complete(const std::string& command, const std::string& function,
                                   const std::string& line, const words& split)
    {
        // With -c, the word after the driver text becomes $0, so "bash" only fills that place. The
        // script's path is then $1, the function $2 and the line $3, which is the order the driver
        // reads them in before its shift 3.
        words args = {"--norc", "--noprofile", "-c", kDriver, "bash",
                      std::string(STAMPEL_COMPLETION_DIR) + "/" + command, function, line};
        // Each word travels as an argument of its own, so an empty last word, or one with blanks
        // inside such as "Audio:Year > 1 && ", reaches COMP_WORDS unchanged.
        args.insert(args.end(), split.begin(), split.end());
        ToolResult result = runTool("/bin/bash", args, fDir.path());
        // A script that cannot be sourced ends the driver with status 3. These are EXPECTs because
        // googletest's ASSERT macros cannot be used in a function that returns a value.
        EXPECT_EQ(result.status, 0) << line;
        EXPECT_EQ(result.err, "") << line;
        // A set drops order and repeats, so the tables can list replies in any order, and a name
        // offered twice looks the same as one offered once.
        std::set<std::string> replies;
        std::istringstream lines(result.out);
        for (std::string reply; std::getline(lines, reply);) {
            // With an empty COMPREPLY, printf still prints its format once, as a lone newline.
            // Skipping blank lines turns that into the empty set that the tables write as {}.
            if (!reply.empty())
                replies.insert(reply);
        }
        return replies;
    }

    // Completes a line whose words bash splits at blanks only.
    std::set<std::string> attr(const std::string& line)
    {
        return attr(line, splitAtBlanks(line));
    }
    // For lines that bash would not split at blanks alone: names with a colon, and quoted
    // expressions. The caller must keep `line` and `split` in step, as nothing here checks one
    // against the other.
    std::set<std::string> attr(const std::string& line, const words& split)
    {
        return complete("stampel-attr", "_stampel_attr", line, split);
    }
    std::set<std::string> stampel(const std::string& line)
    {
        return complete("stampel", "_stampel", line, splitAtBlanks(line));
    }

    // The last word is the one being completed. "stampel-attr list -" gives three words ending in
    // "-", while "stampel-attr " gives "stampel-attr" and an empty word, so COMP_CWORD is 1 and a
    // fresh word is completed.
    static words splitAtBlanks(const std::string& line)
    {
        words split;
        std::istringstream in(line);
        for (std::string word; in >> word;)
            split.push_back(word);
        // The stream skips blanks, so a closing one leaves no trace in the loop. Without this
        // empty word the driver would complete the word before the blank instead of the place
        // after it.
        if (line.ends_with(' '))
            split.push_back("");
        return split;
    }

    // Bash runs in this directory, which is why file replies are bare names such as song.mp3.
    TempDir fDir;
};

using replies = std::set<std::string>;

// The first words of the lines of `help` after `heading` up to a blank
// line: the subcommands or the options that CLI11 lists there, each
// option as its short and long spellings.
std::set<std::string> helpEntries(const std::string& help, const std::string& heading)
{
    std::set<std::string> entries;
    // The search includes the newlines on both sides, so the heading must fill a line of its own;
    // the 2 added to its length skips those two newlines.
    std::istringstream lines(help.substr(help.find("\n" + heading + "\n") + heading.size() + 2));
    for (std::string line; std::getline(lines, line) && !line.empty();) {
        // Entries are indented by exactly two blanks. Deeper lines, such as the continuation of a
        // long description, are passed over.
        if (!line.starts_with("  ") || line[2] == ' ')
            continue;
        // For "  -r,--recursive   ..." the next blank is at 16, so 14 characters from position 2
        // give "-r,--recursive", which the loop below parts at the comma. A line with no further
        // blank is taken to its end.
        std::string first = line.substr(2, line.find(' ', 2) - 2);
        std::istringstream spellings(first);
        for (std::string spelling; std::getline(spellings, spelling, ',');)
            entries.insert(spelling);
    }
    return entries;
}

}  // namespace

// `complete -p` prints the registration as the command that would make it again, so the whole text
// is compared, options included. Anything a script printed while loading would also end up in this
// output and fail the comparison.
TEST_F(Completion, ScriptsLoadSilentlyAndRegisterTheirCommands)
{
    for (const auto& [command, registration] :
         {std::pair<std::string, std::string>{"stampel", "complete -o default -F _stampel stampel"},
          {"stampel-attr", "complete -o default -F _stampel_attr stampel-attr"}}) {
        ToolResult result = runTool(
            "/bin/bash", {"--norc", "--noprofile", "-c",
                          "set -u; source \"$1\" && complete -p " + command, "bash",
                          std::string(STAMPEL_COMPLETION_DIR) + "/" + command});
        EXPECT_EQ(result.status, 0) << command;
        EXPECT_EQ(result.err, "") << command;
        EXPECT_EQ(result.out, registration + "\n");
    }
}

// One line for each kind of place: subcommand, option, option value, attribute, type, file, and
// places where nothing can be offered, such as the value after "set Audio:Year ".
TEST_F(Completion, StampelAttrSubcommandsOptionsAndFiles)
{
    // These lines are split at blanks only, so Audio:Year stays one word, as in a bash whose
    // COMP_WORDBREAKS lacks the colon. In "set -t int32 Audio:Year -12 so" the value begins with a
    // dash but must still count as the value; taken for an option, it would leave "so" in the
    // value's place and no file would be offered.
    const std::vector<std::pair<std::string, replies>> cases = {
        {"stampel-attr ", {"list", "get", "set", "remove", "settype", "mimeset", "mimeinfo",
                           "indices", "query", "reindex", "why", "sync", "-h", "--help", "--version"}},
        {"stampel-attr why so", {"song.mp3"}},
        {"stampel-attr mi", {"mimeset", "mimeinfo"}},
        {"stampel-attr list -", {"-l", "--long", "-r", "--recursive", "--json", "-h", "--help"}},
        {"stampel-attr list --j", {"--json"}},
        {"stampel-attr mimeset --r", {"--recursive"}},
        {"stampel-attr mimeset -r so", {"song.mp3"}},
        {"stampel-attr list -l s", {"song.mp3", "sleep.txt", "sub"}},
        {"stampel-attr indices su", {"sub"}},
        {"stampel-attr set -t ", {"string", "int32"}},
        {"stampel-attr set --type i", {"int32"}},
        {"stampel-attr set Audio:Year ", {}},
        {"stampel-attr set Audio:Year 1999 so", {"song.mp3"}},
        {"stampel-attr set -t int32 Audio:Year -12 so", {"song.mp3"}},
        {"stampel-attr remove B", {"BEOS:TYPE"}},
        {"stampel-attr remove Audio:Title -", {"-h", "--help"}},
        {"stampel-attr settype a", {"audio/x-mpeg"}},
        {"stampel-attr settype audio/x-mpeg so", {"song.mp3"}},
        {"stampel-attr mimeinfo ", {"audio/x-mpeg"}},
        {"stampel-attr mimeinfo audio/x-mpeg ", {}},
        {"stampel-attr query --a", {"--all-volumes", "--attributes"}},
        {"stampel-attr query --format ", {}},
        {"stampel-attr query --format %{path} -", {"-a", "--all-volumes", "-v", "--volume", "-p",
                                                   "--path", "-s", "--subfolders", "-i",
                                                   "--ignore-case", "-0", "--null",
                                                   "--attributes", "--format", "--json", "--m3u",
                                                   "--count", "--sort", "--reverse", "-h",
                                                   "--help"}},
        {"stampel-attr query --sort B", {"BEOS:TYPE"}},
        {"stampel-attr query -v so", {"song.mp3"}},
        // The expression begins with an attribute.
        {"stampel-attr query -p sub -s ", {"Audio:Artist", "Audio:Title", "Audio:Album",
                                           "Audio:Year", "Audio:Comment", "Audio:Genre",
                                           "Audio:Track", "Audio:Bitrate", "Audio:Length",
                                           "Audio:Framerate", "BEOS:TYPE"}},
        {"stampel-attr query --path s", {"song.mp3", "sleep.txt", "sub"}},
        {"stampel-attr reindex -r su", {"sub"}},
        {"stampel-attr mimeset --j", {"--jobs"}},
        {"stampel-attr mimeset -r --jobs ", {}},
        {"stampel-attr reindex --jobs 4 su", {"sub"}},
        {"stampel-attr sync -", {"-v", "--verbose", "-n", "--dry-run", "--jobs", "--watch", "-h", "--help"}},
        {"stampel-attr sync --jobs ", {}},
        {"stampel-attr sync -n su", {"sub"}},
    };
    for (const auto& [line, expected] : cases)
        EXPECT_EQ(attr(line), expected) << line;
}

// Bash splits Audio:Title at the colon and replaces only what follows it.
TEST_F(Completion, StampelAttrNamesAcrossTheColon)
{
    // "get Audio:T" and "get Audio : T" have the same split words and differ only in the line, yet
    // the first offers Title and Track and the second nothing. A script has to consult COMP_LINE
    // to tell a joined name from three separate words.
    const std::vector<std::tuple<std::string, words, replies>> cases = {
        {"stampel-attr get A", {"stampel-attr", "get", "A"},
         {"Audio:Artist", "Audio:Title", "Audio:Album", "Audio:Year", "Audio:Comment",
          "Audio:Genre", "Audio:Track", "Audio:Bitrate", "Audio:Length", "Audio:Framerate"}},
        {"stampel-attr get Audio:", {"stampel-attr", "get", "Audio", ":"},
         {"Artist", "Title", "Album", "Year", "Comment", "Genre", "Track", "Bitrate", "Length",
          "Framerate"}},
        {"stampel-attr get Audio:T", {"stampel-attr", "get", "Audio", ":", "T"},
         {"Title", "Track"}},
        {"stampel-attr set -t int32 Audio:Y", {"stampel-attr", "set", "-t", "int32", "Audio", ":", "Y"},
         {"Year"}},
        {"stampel-attr get -- Audio:Ti", {"stampel-attr", "get", "--", "Audio", ":", "Ti"},
         {"Title"}},
        {"stampel-attr get Audio:Title so", {"stampel-attr", "get", "Audio", ":", "Title", "so"},
         {"song.mp3"}},
        {"stampel-attr get Audio : T", {"stampel-attr", "get", "Audio", ":", "T"}, {}},
        {"stampel-attr query --sort Audio:Y", {"stampel-attr", "query", "--sort", "Audio", ":", "Y"},
         {"Year"}},
        // In an expression: the name being typed, whatever comes before it,
        // and no file names where no name fits.
        {"stampel-attr query B", {"stampel-attr", "query", "B"}, {"BEOS:TYPE"}},
        {"stampel-attr query Audio:Ar", {"stampel-attr", "query", "Audio", ":", "Ar"}, {"Artist"}},
        {"stampel-attr query -a Audio:T", {"stampel-attr", "query", "-a", "Audio", ":", "T"},
         {"Title", "Track"}},
        {"stampel-attr query (!Audio:Ye", {"stampel-attr", "query", "(!Audio", ":", "Ye"}, {"Year"}},
        {"stampel-attr query so", {"stampel-attr", "query", "so"}, {}},
        {"stampel-attr query -0 Audio:Year EXPRESSION", {"stampel-attr", "query", "-0", "Audio", ":",
                                                         "Year", "EXPRESSION"}, {}},
    };
    for (const auto& [line, split, expected] : cases)
        EXPECT_EQ(attr(line, split), expected) << line;
}

// Inside a quoted expression bash hands over the text after the quote,
// spaces and colons included, and replaces all of it.
TEST_F(Completion, StampelAttrNamesInAQuotedExpression)
{
    // The split word leaves out the opening quote that the line still has. As the whole word is
    // replaced, each reply must repeat what was typed before the name: after "Audio:Year > 1 && "
    // all eleven names come back with that text in front.
    const std::vector<std::tuple<std::string, words, replies>> cases = {
        {"stampel-attr query 'Audio:Year > 1 && Audio:Ar",
         {"stampel-attr", "query", "Audio:Year > 1 && Audio:Ar"},
         {"Audio:Year > 1 && Audio:Artist"}},
        {"stampel-attr query \"Audio:Year>1||Audio:Ti",
         {"stampel-attr", "query", "Audio:Year>1||Audio:Ti"},
         {"Audio:Year>1||Audio:Title"}},
        {"stampel-attr query 'Audio:Year > 1 && ", {"stampel-attr", "query", "Audio:Year > 1 && "},
         {"Audio:Year > 1 && Audio:Artist", "Audio:Year > 1 && Audio:Title",
          "Audio:Year > 1 && Audio:Album", "Audio:Year > 1 && Audio:Year",
          "Audio:Year > 1 && Audio:Comment", "Audio:Year > 1 && Audio:Genre",
          "Audio:Year > 1 && Audio:Track", "Audio:Year > 1 && Audio:Bitrate",
          "Audio:Year > 1 && Audio:Length", "Audio:Year > 1 && Audio:Framerate",
          "Audio:Year > 1 && BEOS:TYPE"}},
    };
    for (const auto& [line, split, expected] : cases)
        EXPECT_EQ(attr(line, split), expected) << line;
}

// Single letters can be bundled. "-rsifFAST0m2" holds eleven of the twelve letters, so the replies
// are the bundle as it stands and the bundle with the missing v. Once a file has been named, a
// dash offers nothing.
TEST_F(Completion, StampelOptionLettersThenFiles)
{
    const std::vector<std::pair<std::string, replies>> cases = {
        {"stampel -", {"-r", "-s", "-i", "-f", "-F", "-A", "-S", "-T", "-0", "-m", "-2", "-v",
                       "--all-tags", "--jobs", "--help", "--version"}},
        {"stampel --", {"--all-tags", "--jobs", "--help", "--version"}},
        {"stampel --v", {"--version"}},
        {"stampel --jobs ", {}},
        {"stampel --jobs 4 -", {"-r", "-s", "-i", "-f", "-F", "-A", "-S", "-T", "-0", "-m", "-2",
                                "-v", "--all-tags", "--jobs", "--help", "--version"}},
        {"stampel -r --jobs 4 so", {"song.mp3"}},
        {"stampel -rsifFAST0m2", {"-rsifFAST0m2", "-rsifFAST0m2v"}},
        {"stampel -rv so", {"song.mp3"}},
        {"stampel s", {"song.mp3", "sleep.txt", "sub"}},
        {"stampel song.mp3 -", {}},
    };
    for (const auto& [line, expected] : cases)
        EXPECT_EQ(stampel(line), expected) << line;
}

// The scripts are tables of their own: they must follow the tools.
TEST_F(Completion, NamesWhatTheToolsHave)
{
    ToolResult help = runTool(STAMPEL_ATTR_BINARY, {"--help"});
    std::set<std::string> subcommands = helpEntries(help.out, "Subcommands:");
    // With no subcommands read from the help, the loop below would check nothing and still pass.
    ASSERT_FALSE(subcommands.empty()) << help.out;
    replies top = attr("stampel-attr ");
    // This looks one way only, for names of the tool that the script lacks, because `top` mixes
    // subcommands with options. A name that only the script has is caught by the exact list for
    // "stampel-attr " in the table test above.
    for (const std::string& entry : helpEntries(help.out, "Options:"))
        EXPECT_EQ(top.count(entry), 1u) << entry;
    for (const std::string& subcommand : subcommands) {
        EXPECT_EQ(top.count(subcommand), 1u) << subcommand;
        ToolResult subhelp = runTool(STAMPEL_ATTR_BINARY, {subcommand, "--help"});
        // Here the sets must be equal, so an option missing from the script and one the tool does
        // not have both fail.
        EXPECT_EQ(attr("stampel-attr " + subcommand + " -"), helpEntries(subhelp.out, "Options:"))
            << subcommand;
    }
    // The type names are spelled out here and in the table for "set -t "; a new type has to be
    // added in both places and in the script.
    EXPECT_NE(runTool(STAMPEL_ATTR_BINARY, {"set", "--help"}).out.find("TEXT:{string,int32}"),
              std::string::npos);

    // The names are those stampel writes, with every field known.
    std::string song = fDir.file("full.mp3");
    // The trailer supplies seven fields; bitrate, length and frame rate come from the audio
    // frames. With BEOS:TYPE that makes the eleven names counted below.
    writeFile(song, mpegFrames(FrameSpec{}, 40)
                        + id3v1Trailer({.title = "T", .artist = "A", .album = "L", .year = "1999",
                                        .comment = "C", .track = 3, .genre = 17}));
    setStoredType(song);
    // Points the tool's data directory into the temporary folder, so the run leaves the data of
    // the user running the tests alone.
    std::vector<std::pair<std::string, std::string>> data = {{"XDG_DATA_HOME", fDir.file(".data")}};
    ASSERT_EQ(runTool(STAMPEL_BINARY, {"-F", "full.mp3"}, fDir.path(), data).err, "");
    replies written;
    for (const std::string& xattr : rawListXattrs(song)) {
        // The prefix "user.haiku." is 11 characters long, so "user.haiku.Audio:Title" becomes
        // "Audio:Title". The 11 in the count below is a different number that happens to be equal.
        if (xattr.starts_with("user.haiku."))
            written.insert(xattr.substr(11));
    }
    // Should stampel write fewer names, this fails on its own account, apart from the comparison
    // with the script.
    EXPECT_EQ(written.size(), 11u);
    EXPECT_EQ(attr("stampel-attr get "), written);

    // Run without arguments, stampel prints a usage text with its letters in brackets. From
    // "[-rsi]" the two cuts keep "rsi", and the loop makes -r, -s and -i of it.
    ToolResult usage = runTool(STAMPEL_BINARY, {});
    std::string letters = usage.out.substr(usage.out.find("[-") + 2);
    letters = letters.substr(0, letters.find(']'));
    replies offered;
    for (char letter : letters)
        offered.insert(std::string("-") + letter);
    // The bracket holds single letters only, so the long options are listed by hand; a new one
    // must be added here as well as in the script.
    for (const char* added : {"--all-tags", "--jobs", "--help", "--version"})
        offered.insert(added);
    EXPECT_EQ(stampel("stampel -"), offered);
}
