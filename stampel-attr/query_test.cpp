// stampel-attr query, end to end over a tree that stampel tagged: every
// query prints exactly the files that an evaluation of their live
// attributes selects, also after files changed behind the index's back;
// the errors and exit statuses; and a stop signal during a long query.
#include <sys/resource.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/query/evaluator.h"
#include "platform/query/parser.h"
#include "stampel-attr/tool_fixture.h"
#include "testing/id3_builders.h"
#include "testing/mpeg_frames.h"
#include "testing/raw_xattr.h"

namespace {

struct song {
    const char* file;
    const char* artist;
    const char* title;
    const char* album;
    const char* year;
    uint8_t genre;
};

// A small library with the shapes the queries care about: several
// decades, names in both letter cases, an artist that is a prefix of
// another, a genre that is "Other" (255).
const song kSongs[] = {
    {"a1.mp3", "The Beatles", "Help", "Help!", "1965", 17},
    {"a2.mp3", "The Beatles", "Yesterday", "Help!", "1965", 17},
    {"a3.mp3", "the beatles", "Something", "Abbey Road", "1969", 17},
    {"b1.mp3", "Beat Happening", "Indian Summer", "Jamboree", "1988", 20},
    {"b2.mp3", "Beatnik", "Live at the Club", "Live", "1966", 8},
    {"c1.mp3", "Can", "Vitamin C", "Ege Bamyasi", "1972", 17},
    {"c2.mp3", "Can", "Spoon", "Ege Bamyasi", "1972", 255},
    {"d1.mp3", "Dylan", "Desolation Row", "Highway 61 Revisited", "1965", 80},
    {"sub/e1.mp3", "Elvis", "Suspicious Minds", "From Elvis", "1969", 13},
    {"sub/deeper/e2.mp3", "Elvis", "Burning Love", "Burning Love", "1972", 13},
};

class QueryCommand : public StampelAttrTest {
protected:
    // Tags the library the way a user does: type, make the indices, tag.
    void SetUp() override
    {
        for (const song& s : kSongs) {
            ID3v1Fields fields;
            fields.artist = s.artist;
            fields.title = s.title;
            fields.album = s.album;
            fields.year = s.year;
            fields.genre = s.genre;
            std::filesystem::create_directories(
                std::filesystem::path(fDir.file(s.file)).parent_path());
            addFile(s.file, mpegFrames(FrameSpec{}, 20) + id3v1Trailer(fields));
        }
        addFile("notes.txt", "not audio");
        ASSERT_EQ(attr({"mimeset", "-r", "."}).status, 0);
        ASSERT_EQ(stampel({"-i"}).err, "");
        ASSERT_EQ(stampel({"-r", "."}).status, 0);
        // An attribute without an index, for terms the index cannot answer.
        ASSERT_EQ(attr({"set", "Custom:Mood", "happy", "a1.mp3", "c1.mp3", "sub/e1.mp3"}).status, 0);
    }

    // The canonical path of the test file `name`, as query prints it.
    std::string shown(const std::string& name) const
    {
        return std::filesystem::canonical(fDir.file(name)).string();
    }

    // `text` with each <FILE> replaced by the path query prints for test
    // file FILE.
    std::string withPaths(std::string text) const
    {
        for (size_t start; (start = text.find('<')) != std::string::npos;) {
            size_t end = text.find('>', start);
            text.replace(start, end - start + 1, shown(text.substr(start + 1, end - start - 1)));
        }
        return text;
    }

    // What a walk over the live attributes of the library's files selects.
    std::string expected(const std::string& expression) const
    {
        query::node tree;
        query::syntax_error error;
        EXPECT_TRUE(query::parseExpression(expression, &tree, &error)) << expression;
        query::normal_form form = query::pushNegations(tree);
        std::vector<std::string> paths;
        for (const auto& file :
             std::filesystem::recursive_directory_iterator(std::filesystem::canonical(fDir.path()))) {
            if (!file.is_regular_file())
                continue;
            std::string path = file.path().string();
            auto lookup = [&](const std::string& name) -> std::optional<query::attribute_value> {
                auto raw = rawGetXattr(path, "user.haiku." + name);
                if (!raw || raw->size() < 4)
                    return std::nullopt;
                query::attribute_value value;
                memcpy(&value.type, raw->data(), 4);
                value.data = raw->substr(4);
                return value;
            };
            if (query::evaluate(form, lookup))
                paths.push_back(path);
        }
        std::sort(paths.begin(), paths.end());
        std::string lines;
        for (const std::string& path : paths)
            lines += path + "\n";
        return lines;
    }

    void expectQueryIsExact(const std::string& expression)
    {
        ToolResult result = attr({"query", expression});
        std::string want = expected(expression);
        EXPECT_EQ(result.out, want) << expression;
        EXPECT_EQ(result.status, want.empty() ? 1 : 0) << expression << "\n" << result.err;
        EXPECT_EQ(result.err, "") << expression;
    }
};

const char* const kExpressions[] = {
    "Audio:Artist == \"Can\"",
    "Audio:Artist == \"The Beatles\"",
    "Audio:Artist == \"*[bB][eE][aA][tT][lL][eE][sS]*\"",
    "Audio:Artist == \"Beat*\"",
    "Audio:Artist == \"?an\"",
    "Audio:Title == \"[A-M]*\"",
    "Audio:Title == \"[^A-M]*\"",
    "Audio:Artist != \"Can\"",
    "Audio:Year >= 1965 && Audio:Year <= 1969",
    "Audio:Year > 1965 && Audio:Year < 1972",
    "Audio:Year == 1972",
    "Audio:Year != 1965",
    "Audio:Year >= 1965 && Audio:Year <= 1969 && !(Audio:Album == \"*Live*\")",
    "Audio:Year < 1970 && Audio:Title != \"*Live*\"",
    "Audio:Artist == \"Can\" || Audio:Artist == \"Elvis\"",
    "(Audio:Year == 1965 || Audio:Year == 1972) && Audio:Genre == \"Rock\"",
    "!(Audio:Year < 1969 || Audio:Year > 1970)",
    "Audio:Genre == \"Other\" || Audio:Title == \"Help\"",
    "Audio:Title >= \"S\" && Audio:Title < \"T\"",
    "Audio:Year > 1960 && Custom:Mood == \"happy\"",
    "Audio:Artist == \"Elvis\" && Custom:Mood != \"happy\"",
    "Audio:Artist == \"Nobody\"",
};

}  // namespace

TEST_F(QueryCommand, PrintsExactlyWhatTheLiveAttributesSelect)
{
    // The reference walk sees what stampel wrote.
    ASSERT_EQ(expected("Audio:Artist == \"Can\""), shown("c1.mp3") + "\n" + shown("c2.mp3") + "\n");
    for (const char* expression : kExpressions)
        expectQueryIsExact(expression);
}

TEST_F(QueryCommand, StaysExactWhenFilesChangeBehindTheIndex)
{
    std::filesystem::rename(fDir.file("a1.mp3"), fDir.file("renamed.mp3"));
    std::filesystem::remove(fDir.file("c1.mp3"));
    // Retagged without the index knowing: no longer Can, and now 1999.
    rawSetXattr(fDir.file("c2.mp3"), "user.haiku.Audio:Artist", stringValue("Faust"));
    rawSetXattr(fDir.file("d1.mp3"), "user.haiku.Audio:Year", int32Value(1999));
    // A file put where an indexed one was is another file.
    addFile("a2.mp3.new", "x");
    std::filesystem::rename(fDir.file("a2.mp3.new"), fDir.file("a2.mp3"));

    // Nothing that does not match is printed; what did not change is found.
    EXPECT_EQ(attr({"query", "Audio:Artist == \"Can\""}).status, 1);
    EXPECT_EQ(attr({"query", "Audio:Year == 1965"}).out, "");
    EXPECT_EQ(attr({"query", "Audio:Artist == \"*eatles\""}).out, shown("a3.mp3") + "\n");
    EXPECT_EQ(attr({"query", "Audio:Artist == \"Elvis\""}).out,
              shown("sub/deeper/e2.mp3") + "\n" + shown("sub/e1.mp3") + "\n");
}

TEST_F(QueryCommand, PathScopesAndOutputForms)
{
    EXPECT_EQ(attr({"query", "-p", "sub", "Audio:Artist == \"Elvis\""}).out,
              shown("sub/e1.mp3") + "\n");
    EXPECT_EQ(attr({"query", "-p", "sub", "-s", "Audio:Artist == \"Elvis\""}).out,
              shown("sub/deeper/e2.mp3") + "\n" + shown("sub/e1.mp3") + "\n");
    EXPECT_EQ(attr({"query", "-0", "Audio:Artist == \"Can\""}).out,
              shown("c1.mp3") + std::string(1, '\0') + shown("c2.mp3") + std::string(1, '\0'));
    EXPECT_EQ(attr({"query", "--attributes", "Audio:Artist == \"Can\" && Audio:Year > 0"}).out,
              shown("c1.mp3") + "\tCan\t1972\n" + shown("c2.mp3") + "\tCan\t1972\n");
    // An attribute the expression names but the file lacks shows empty.
    EXPECT_EQ(attr({"query", "--attributes",
                    "Audio:Title == \"Spoon\" || (Audio:Title == \"Help\" && Custom:Mood == \"*\")"})
                  .out,
              shown("a1.mp3") + "\tHelp\thappy\n" + shown("c2.mp3") + "\tSpoon\t\n");
    EXPECT_EQ(attr({"query", "-a", "Audio:Artist == \"Dylan\""}).out, shown("d1.mp3") + "\n");
    EXPECT_EQ(attr({"query", "-v", "sub/e1.mp3", "Audio:Artist == \"Dylan\""}).out,
              shown("d1.mp3") + "\n");
}

// Playing times as stampel stores them (a blank before one digit of
// minutes) and as -0 does (a zero), at the edges where the padding
// changes, against times and numbers of seconds.
TEST_F(QueryCommand, PlayingTimesCompareAsTimes)
{
    const std::pair<const char*, const char*> lengths[] = {
        {"a1.mp3", " 9:59"}, {"a2.mp3", "10:00"}, {"a3.mp3", "100:00"}, {"c1.mp3", "09:59"}};
    for (const auto& [file, length] : lengths)
        ASSERT_EQ(attr({"set", "Audio:Length", length, file}).status, 0) << file;
    const std::string nineFiftyNine = shown("a1.mp3") + "\n" + shown("c1.mp3") + "\n";
    struct time_case {
        const char* expression;
        std::string out;
    };
    const time_case cases[] = {
        {"Audio:Length == \"9:59\"", nineFiftyNine},
        {"Audio:Length == 599", nineFiftyNine},
        {"Audio:Length > \"5:00\" && Audio:Length < \"10:00\"", nineFiftyNine},
        {"Audio:Length >= 600", shown("a2.mp3") + "\n" + shown("a3.mp3") + "\n"},
        {"Audio:Length > \"10:00\"", shown("a3.mp3") + "\n"},
        {"Audio:Length == \"1:40:00\"", shown("a3.mp3") + "\n"},
        // Not a time: a pattern on the stored bytes, as ever.
        {"Audio:Length == \" 9:*\"", shown("a1.mp3") + "\n"},
    };
    for (const time_case& c : cases) {
        ToolResult result = attr({"query", c.expression});
        EXPECT_EQ(result.out, c.out) << c.expression;
        EXPECT_EQ(result.err, "") << c.expression;
    }
}

// -i: case and accents aside, still from the index; without it, bytes.
TEST_F(QueryCommand, IgnoreCaseFindsNamesWhateverTheirCaseAndAccents)
{
    ASSERT_EQ(attr({"set", "Audio:Artist", "Bj\xC3\xB6rk", "b1.mp3"}).status, 0);
    ASSERT_EQ(attr({"set", "Audio:Artist", "M\xC3\xB6tley Cr\xC3\xBC" "e", "b2.mp3"}).status, 0);
    ASSERT_EQ(attr({"set", "Audio:Title", "Stra\xC3\x9F" "e", "c2.mp3"}).status, 0);
    const std::string beatles =
        shown("a1.mp3") + "\n" + shown("a2.mp3") + "\n" + shown("a3.mp3") + "\n";
    struct fold_case {
        std::vector<std::string> args;
        std::string out;
    };
    const fold_case cases[] = {
        {{"-i", "Audio:Artist == \"bjork\""}, shown("b1.mp3") + "\n"},
        {{"--ignore-case", "Audio:Artist == \"BJ\xC3\x96RK\""}, shown("b1.mp3") + "\n"},
        {{"-i", "Audio:Artist == \"motley*\""}, shown("b2.mp3") + "\n"},
        {{"-i", "Audio:Title == \"strasse\""}, shown("c2.mp3") + "\n"},
        {{"-i", "Audio:Artist == \"*beatles*\""}, beatles},
        {{"-i", "Audio:Artist == \"THE BEATLES\" && Audio:Year == 1969"}, shown("a3.mp3") + "\n"},
        {{"Audio:Artist == \"bjork\""}, ""},
        {{"Audio:Artist == \"*beatles*\""}, shown("a3.mp3") + "\n"},
    };
    for (const fold_case& c : cases) {
        std::vector<std::string> args = {"query"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        ToolResult result = attr(args);
        EXPECT_EQ(result.out, c.out) << c.args.back();
        EXPECT_EQ(result.status, c.out.empty() ? 1 : 0) << c.args.back();
    }
}

// A link given as -p is followed, as find -H follows one named on its
// command line; the files are named by their own paths.
TEST_F(QueryCommand, APathThatIsALinkToAFolderScopesAsTheFolder)
{
    ASSERT_EQ(symlink("sub", fDir.file("to-sub").c_str()), 0);
    ASSERT_EQ(symlink("a1.mp3", fDir.file("to-a1").c_str()), 0);
    ASSERT_EQ(symlink("missing", fDir.file("dangling").c_str()), 0);
    for (const char* subfolders : {"", "-s"}) {
        std::vector<std::string> args = {"query", "-p", "to-sub", "Audio:Artist == \"Elvis\""};
        if (subfolders[0] != '\0')
            args.insert(args.begin() + 3, subfolders);
        ToolResult followed = attr(args);
        args[2] = "sub/";
        ToolResult folder = attr(args);
        EXPECT_EQ(followed.status, 0) << subfolders;
        EXPECT_EQ(followed.err, "") << subfolders;
        EXPECT_EQ(followed.out, folder.out) << subfolders;
        EXPECT_NE(folder.out, "") << subfolders;
    }
    for (const char* link : {"to-a1", "dangling"}) {
        ToolResult result = attr({"query", "-p", link, "Audio:Year > 0"});
        EXPECT_EQ(result.status, 2) << link;
        EXPECT_EQ(result.err, std::string("stampel-attr: '") + link + "' is not a folder\n");
    }
}

// Each output option on the library, byte for byte. In the expected
// texts <FILE> stands for the path query prints for test file FILE.
TEST_F(QueryCommand, OutputOptionsPrintWhatTheyMust)
{
    // Playing times at the edges of their padding, a text that is none,
    // and a mood of another type, all written behind the index's back:
    // --sort and --format read the live values.
    rawSetXattr(fDir.file("a1.mp3"), "user.haiku.Audio:Length", stringValue(" 9:59"));
    rawSetXattr(fDir.file("a2.mp3"), "user.haiku.Audio:Length", stringValue("10:00"));
    rawSetXattr(fDir.file("a3.mp3"), "user.haiku.Audio:Length", stringValue("100:00"));
    rawSetXattr(fDir.file("b1.mp3"), "user.haiku.Audio:Length", stringValue("1:02:03"));
    rawSetXattr(fDir.file("b2.mp3"), "user.haiku.Audio:Length", stringValue("long"));
    rawSetXattr(fDir.file("b1.mp3"), "user.haiku.Custom:Mood", int32Value(5));
    const std::string every = "Audio:Year > 0";
    const std::string can = "Audio:Artist == \"Can\"";
    struct output_case {
        std::vector<std::string> args;
        std::string out;
        int status;
    };
    const output_case cases[] = {
        {{"--count", every}, "10\n", 0},
        {{"--count", "Audio:Artist == \"Nobody\""}, "0\n", 1},
        {{"--format", "%{Audio:Year}\\t%{Audio:Title}\\n%{name} 100%%", can},
         "1972\tVitamin C\nc1.mp3 100%\n1972\tSpoon\nc2.mp3 100%\n", 0},
        {{"--format", "%{path}|%{Custom:Mood}|%{Audio:Genre}", can},
         "<c1.mp3>|happy|Rock\n<c2.mp3>||Other\n", 0},
        {{"-0", "--format", "%{name}\\n", can}, std::string("c1.mp3\n\0c2.mp3\n\0", 16), 0},
        {{"--format", "", can}, "\n\n", 0},
        {{"--sort", "Audio:Year", "--sort", "Audio:Title", "--format", "%{Audio:Year} %{name}",
          every},
         "1965 d1.mp3\n1965 a1.mp3\n1965 a2.mp3\n1966 b2.mp3\n1969 a3.mp3\n1969 e1.mp3\n"
         "1972 e2.mp3\n1972 c2.mp3\n1972 c1.mp3\n1988 b1.mp3\n", 0},
        // Reversed, ties by path reversed too.
        {{"--reverse", "--sort", "Audio:Year", "--format", "%{Audio:Year} %{name}", every},
         "1988 b1.mp3\n1972 e2.mp3\n1972 c2.mp3\n1972 c1.mp3\n1969 e1.mp3\n1969 a3.mp3\n"
         "1966 b2.mp3\n1965 d1.mp3\n1965 a2.mp3\n1965 a1.mp3\n", 0},
        {{"--reverse", "Audio:Artist == \"Elvis\""},
         "<sub/e1.mp3>\n<sub/deeper/e2.mp3>\n", 0},
        // Times as times, then the text that is none; ties by path.
        {{"--sort", "Audio:Length", "--format", "%{Audio:Length} %{name}", every},
         " 0:01 c1.mp3\n 0:01 c2.mp3\n 0:01 d1.mp3\n 0:01 e2.mp3\n 0:01 e1.mp3\n"
         " 9:59 a1.mp3\n10:00 a2.mp3\n1:02:03 b1.mp3\n100:00 a3.mp3\nlong b2.mp3\n", 0},
        // A number, then texts, then the files without a mood.
        {{"--sort", "Custom:Mood", "--format", "%{Custom:Mood} %{name}", every},
         "5 b1.mp3\nhappy a1.mp3\nhappy c1.mp3\nhappy e1.mp3\n a2.mp3\n a3.mp3\n b2.mp3\n"
         " c2.mp3\n d1.mp3\n e2.mp3\n", 0},
        {{"--reverse", "--sort", "Custom:Mood", "--format", "%{Custom:Mood} %{name}", every},
         "happy e1.mp3\nhappy c1.mp3\nhappy a1.mp3\n5 b1.mp3\n e2.mp3\n d1.mp3\n c2.mp3\n"
         " b2.mp3\n a3.mp3\n a2.mp3\n", 0},
        {{"--sort", "Audio:Title", "--attributes", can}, "<c2.mp3>\tCan\n<c1.mp3>\tCan\n", 0},
        {{"--m3u", "Audio:Year == 1965"},
         "#EXTM3U\n#EXTINF:599,The Beatles - Help\n<a1.mp3>\n"
         "#EXTINF:600,The Beatles - Yesterday\n<a2.mp3>\n"
         "#EXTINF:1,Dylan - Desolation Row\n<d1.mp3>\n", 0},
        {{"--m3u", "--sort", "Audio:Length", "Audio:Artist == \"Beat*\""},
         "#EXTM3U\n#EXTINF:3723,Beat Happening - Indian Summer\n<b1.mp3>\n"
         "#EXTINF:-1,Beatnik - Live at the Club\n<b2.mp3>\n", 0},
        {{"--m3u", "Audio:Artist == \"Nobody\""}, "#EXTM3U\n", 1},
        {{"--json", "Audio:Title == \"Vitamin C\""},
         "{\"path\":\"<c1.mp3>\",\"attributes\":{\"Audio:Album\":\"Ege Bamyasi\","
         "\"Audio:Artist\":\"Can\",\"Audio:Bitrate\":\"128 kbit\",\"Audio:Genre\":\"Rock\","
         "\"Audio:Length\":\" 0:01\",\"Audio:Title\":\"Vitamin C\",\"Audio:Year\":1972,"
         "\"BEOS:TYPE\":\"audio/x-mpeg\",\"Custom:Mood\":\"happy\"}}\n", 0},
    };
    for (const output_case& c : cases) {
        std::vector<std::string> args = {"query"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        ToolResult result = attr(args);
        EXPECT_EQ(result.out, withPaths(c.out)) << c.args.front() << " " << c.args.back();
        EXPECT_EQ(result.status, c.status) << c.args.front() << " " << c.args.back();
        EXPECT_EQ(result.err, "") << c.args.front() << " " << c.args.back();
    }
}

// A player takes the playlist: mpg123 decodes every entry of it.
TEST_F(QueryCommand, PlaylistPlaysWithMpg123)
{
    ToolResult m3u = attr({"query", "--m3u", "--sort", "Audio:Title", "Audio:Year > 1965"});
    ASSERT_EQ(m3u.status, 0) << m3u.err;
    writeFile(fDir.file("list.m3u"), m3u.out);
    ToolResult played = runTool("/usr/bin/mpg123", {"-t", "-@", fDir.file("list.m3u")}, fDir.path());
    EXPECT_EQ(played.status, 0) << played.err;
    for (const char* file : {"b1.mp3", "b2.mp3", "c1.mp3", "c2.mp3", "a3.mp3", "e1.mp3",
                             "e2.mp3"})
        EXPECT_NE(played.err.find(std::string("Decoding of ") + file + " finished"),
                  std::string::npos) << file << "\n" << played.err;
}

// Enough matches that their attributes are read on several threads: the
// output is still each file's own, in order.
TEST_F(QueryCommand, ManyMatchesReadOnThreadsPrintInOrder)
{
    constexpr int kFiles = 1200;
    std::vector<std::string> args = {"set", "Audio:Artist", "Many"};
    for (int i = 0; i < kFiles; i++) {
        std::string name = "many/" + std::to_string(i) + ".mp3";
        std::filesystem::create_directories(fDir.file("many"));
        rawSetXattr(addFile(name), "user.haiku.Audio:Title", stringValue(std::to_string(i % 7)));
        args.push_back(name);
    }
    ASSERT_EQ(attr(args).status, 0);
    std::vector<int> order(kFiles);
    for (int i = 0; i < kFiles; i++)
        order[i] = i;
    // By title, then by path: the bytes of the names.
    std::sort(order.begin(), order.end(), [](int a, int b) {
        return std::make_pair(a % 7, std::to_string(a)) < std::make_pair(b % 7, std::to_string(b));
    });
    std::string lines;
    std::string json;
    for (int i : order)
        lines += std::to_string(i % 7) + " " + std::to_string(i) + ".mp3\n";
    ToolResult sorted = attr({"query", "--sort", "Audio:Title", "--format",
                              "%{Audio:Title} %{name}", "Audio:Artist == \"Many\""});
    EXPECT_EQ(sorted.out, lines);
    EXPECT_EQ(sorted.status, 0) << sorted.err;

    ToolResult listed = attr({"query", "--json", "Audio:Artist == \"Many\""});
    std::vector<std::string> paths;
    for (int i = 0; i < kFiles; i++)
        paths.push_back(shown("many/" + std::to_string(i) + ".mp3"));
    std::sort(paths.begin(), paths.end());
    for (const std::string& path : paths) {
        std::string title = path.substr(path.rfind('/') + 1);
        title = std::to_string(std::stoi(title) % 7);
        json += "{\"path\":\"" + path + "\",\"attributes\":{\"Audio:Artist\":\"Many\","
                "\"Audio:Title\":\"" + title + "\"}}\n";
    }
    EXPECT_EQ(listed.out, json);
    EXPECT_EQ(listed.status, 0) << listed.err;
}

// Options that make no sense together, and templates and names that are
// wrong, are usage errors that print nothing.
TEST_F(QueryCommand, OutputOptionErrorsExitWithTwo)
{
    const std::string every = "Audio:Year > 0";
    struct error_case {
        std::vector<std::string> args;
        const char* message;  // the start of standard error
    };
    const error_case cases[] = {
        {{"--count", "--json", every}, "--json excludes --count"},
        {{"--count", "--sort", "Audio:Year", every}, "--count excludes --sort"},
        {{"--count", "-0", every}, "--null excludes --count"},
        {{"--json", "-0", every}, "--null excludes --json"},
        {{"--m3u", "-0", every}, "--null excludes --m3u"},
        {{"--m3u", "--json", every}, "--json excludes --m3u"},
        {{"--format", "%{path}", "--attributes", every}, "--attributes excludes --format"},
        {{"--format", "%", every}, "stampel-attr: --format: a '%' must begin %{FIELD} or %%"},
        {{"--format", "%{artist}", every}, "stampel-attr: --format: unknown '%{artist}'"},
        {{"--format", "%{}", every}, "stampel-attr: --format: unknown '%{}'"},
        {{"--format", "a\\q", every}, "stampel-attr: --format: unknown escape '\\q'"},
        {{"--sort", "", every}, "stampel-attr: --sort: an attribute name has 1 to 255 bytes"},
    };
    for (const error_case& c : cases) {
        std::vector<std::string> args = {"query"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        ToolResult result = attr(args);
        EXPECT_EQ(result.status, 2) << c.message;
        EXPECT_EQ(result.out, "") << c.message;
        EXPECT_EQ(result.err.rfind(c.message, 0), 0u) << result.err;
    }
}

// Names and values of any bytes: JSON keeps them losslessly, a playlist
// line shows them escaped, a path with a line break is left out of a
// playlist (and said so), and -0 records hold no NUL of their own.
TEST_F(QueryCommand, HostileNamesAndValuesInEveryOutputForm)
{
    addFile("odd\xff.mp3");
    addFile("line\nbreak.mp3");
    for (const char* file : {"odd\xff.mp3", "line\nbreak.mp3"}) {
        ASSERT_EQ(attr({"set", "Audio:Artist", "Odd\xff\x01\n", file}).status, 0);
        ASSERT_EQ(attr({"set", "Custom:\xfe\\", "\x7f", file}).status, 0);
    }
    const std::string odd = "Audio:Artist == \"Odd*\"";
    const std::string folder = std::filesystem::canonical(fDir.path()).string();
    const std::string attributes = "\"attributes\":{\"Audio:Artist\":\"Odd\\\\xff\\u0001\\n\","
                                   "\"Custom:\\\\xfe\\\\\\\\\":\"\\u007f\"}}\n";
    ToolResult json = attr({"query", "--json", odd});
    EXPECT_EQ(json.out, "{\"path\":\"" + folder + "/line\\nbreak.mp3\"," + attributes
                            + "{\"path\":\"" + folder + "/odd\\\\xff.mp3\"," + attributes);
    EXPECT_EQ(json.status, 0) << json.err;

    ToolResult m3u = attr({"query", "--m3u", odd});
    EXPECT_EQ(m3u.out, "#EXTM3U\n#EXTINF:-1,Odd\\xff\\x01\\n - odd\\xff.mp3\n" + folder
                           + "/odd\xff.mp3\n");
    EXPECT_EQ(m3u.err, "stampel-attr: '" + folder
                           + "/line\\nbreak.mp3' left out of the playlist: its path holds a "
                             "line break\n");
    EXPECT_EQ(m3u.status, 2);

    ToolResult records = attr({"query", "-0", "--format", "%{Audio:Artist}%{Custom:\xfe\\}", odd});
    const std::string record = std::string("Odd\\xff\\x01\\n\\x7f") + '\0';
    EXPECT_EQ(records.out, record + record);
    EXPECT_EQ(records.status, 0) << records.err;
}

TEST_F(QueryCommand, ErrorsNameTheirCauseAndExitWithTwo)
{
    struct error_case {
        const char* expression;
        const char* message;
    };
    const error_case cases[] = {
        {"Audio:Artist = \"Can\"",
         "stampel-attr: syntax error at column 14: unknown operator \"=\": the operators are "
         "==, !=, <, >, <=, >=\nAudio:Artist = \"Can\"\n             ^\n"},
        {"(Audio:Year > 1", ""},
        {"Audio:Year == \"1965\"", ""},
        {"Audio:Artist == 5", ""},
        {"Custom:Mood == \"happy\"", ""},
        {"Audio:Year > 1960 || Custom:Mood == \"happy\"", ""},
    };
    for (const error_case& c : cases) {
        ToolResult result = attr({"query", c.expression});
        EXPECT_EQ(result.status, 2) << c.expression;
        EXPECT_EQ(result.out, "") << c.expression;
        if (c.message[0] != '\0')
            EXPECT_EQ(result.err, c.message) << c.expression;
        else
            EXPECT_NE(result.err, "") << c.expression;
    }
    // An || with an alternative the indices cannot answer says so.
    ToolResult unanswerable = attr({"query", "Audio:Year > 1960 || Custom:Mood == \"happy\""});
    EXPECT_EQ(unanswerable.err.rfind("stampel-attr: the indices cannot answer this query: every "
                                     "alternative of its || needs a term", 0), 0u)
        << unanswerable.err;
    EXPECT_NE(unanswerable.err.find("Audio:Artist, "), std::string::npos) << unanswerable.err;
    EXPECT_NE(unanswerable.err.find("stampel -i"), std::string::npos) << unanswerable.err;
    // Without ||, the name without an index is named, and the nearest
    // indexed one offered.
    const std::pair<const char*, const char*> unindexed[] = {
        {"Audio:Artst == \"Queen\"", "no index of 'Audio:Artst' on the volume at '"},
        {"Audio:Yeer > 1 && Audio:Titel == \"x\"", "no index of 'Audio:Yeer' on the volume at '"},
        {"Audio:album == \"Live\"", "no index of 'Audio:album' on the volume at '"},
    };
    const char* const suggested[] = {"': did you mean 'Audio:Artist'?\n",
                                     "': did you mean 'Audio:Year'?\n",
                                     "': did you mean 'Audio:Album'?\n"};
    for (size_t i = 0; i < std::size(unindexed); i++) {
        ToolResult result = attr({"query", unindexed[i].first});
        EXPECT_EQ(result.status, 2);
        EXPECT_EQ(result.err.rfind(std::string("stampel-attr: ") + unindexed[i].second, 0), 0u)
            << result.err;
        EXPECT_TRUE(result.err.size() > strlen(suggested[i]) &&
                    result.err.compare(result.err.size() - strlen(suggested[i]),
                                       std::string::npos, suggested[i]) == 0)
            << result.err;
    }
    EXPECT_NE(attr({"query", "Audio:Year == \"1965\""}).err.find("^"), std::string::npos);

    // A pattern is bounded, a longer one refused before any index is read.
    std::string longest(8192, '*');
    EXPECT_EQ(attr({"query", "Audio:Artist == \"" + longest + "\""}).out.size(),
              expected("Audio:Artist == \"*\"").size());
    ToolResult tooLong = attr({"query", "Audio:Artist == \"x" + longest + "\""});
    EXPECT_EQ(tooLong.status, 2);
    EXPECT_EQ(tooLong.out, "");
    EXPECT_EQ(tooLong.err.substr(0, tooLong.err.find('\n') + 1),
              "stampel-attr: syntax error at column 17: the pattern is longer than 8192 bytes\n");

    EXPECT_EQ(attr({"query", "-a", "-v", ".", "Audio:Year > 0"}).status, 2);
    EXPECT_EQ(attr({"query", "-s", "Audio:Year > 0"}).status, 2);
    EXPECT_EQ(attr({"query", "-p", "a1.mp3", "Audio:Year > 0"}).status, 2);
}

namespace {

// The processor time, in seconds, of the children that have ended and
// been waited for.
double childrenSeconds()
{
    rusage usage;
    getrusage(RUSAGE_CHILDREN, &usage);
    auto seconds = [](const timeval& time) { return time.tv_sec + time.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Waits until process `pid` has run for `seconds` of processor time (or
// has ended).
void waitUntilBusyFor(pid_t pid, double seconds)
{
    const double tick = 1.0 / sysconf(_SC_CLK_TCK);
    for (;;) {
        std::string stat = readFile("/proc/" + std::to_string(pid) + "/stat");
        size_t fields = stat.rfind(')');
        if (fields == std::string::npos)
            return;
        std::istringstream after(stat.substr(fields + 1));
        std::string field;
        for (int i = 0; i < 11; i++)
            after >> field;
        double userTicks = 0;
        double systemTicks = 0;
        after >> userTicks >> systemTicks;
        if ((userTicks + systemTicks) * tick >= seconds)
            return;
        usleep(1000);
    }
}

}  // namespace

// A query that reads many values, each a long near-match of a long
// pattern, in one index scan or as candidates of a cheap one: a SIGTERM
// that comes while it runs ends it at the next value or candidate, as the
// signal ends a process, having printed nothing. The work is told by the
// processor time, against that of the same query over one file (the
// whole query takes 500 times that): the signal comes after five times
// that, well into the scan or the candidates, and the query must end
// long before it is through.
TEST(QueryStop, ASignalEndsALongQueryAtTheNextValue)
{
    TempDir dir("query-stop");
    environment_list home = {{"XDG_DATA_HOME", dir.file(".data")}};
    auto attr = [&](const std::vector<std::string>& args) {
        return runTool(STAMPEL_ATTR_BINARY, args, dir.path(), home);
    };
    ASSERT_EQ(runTool(STAMPEL_BINARY, {"-i"}, dir.path(), home).err, "");
    // Each value takes the matcher about 3900 x 3900 / 2 steps.
    const std::string nearMatch = std::string(3899, 'a') + "c";
    const std::string pattern = "*" + std::string(3950, 'a') + "b";
    auto addFiles = [&](const std::vector<std::string>& names, const std::string& title) {
        for (const std::string& name : names)
            writeFile(dir.file(name), "x");
        std::vector<std::string> set = {"set", "Audio:Title", title};
        set.insert(set.end(), names.begin(), names.end());
        ASSERT_EQ(attr(set).status, 0);
        set = {"set", "-t", "int32", "Audio:Year", "1965"};
        set.insert(set.end(), names.begin(), names.end());
        ASSERT_EQ(attr(set).status, 0);
    };
    addFiles({"first"}, nearMatch);

    struct stop_case {
        const char* label;
        std::string expression;
        double oneFileSeconds = 0;
    };
    stop_case cases[] = {
        {"in a scan", "Audio:Title == \"" + pattern + "\""},
        {"between candidates", "Audio:Year == 1965 && Audio:Title == \"" + pattern + "\""},
    };
    for (stop_case& c : cases) {
        double before = childrenSeconds();
        EXPECT_EQ(attr({"query", c.expression}).status, 1) << c.label;
        c.oneFileSeconds = childrenSeconds() - before;
    }

    // Run through, the query would print the one file that matches.
    std::vector<std::string> names;
    for (int i = 0; i < 500; i++)
        names.push_back("song" + std::to_string(i));
    addFiles(names, nearMatch);
    addFiles({"matching"}, std::string(3950, 'a') + "b");

    for (const stop_case& c : cases) {
        double before = childrenSeconds();
        RunningTool tool(STAMPEL_ATTR_BINARY, {"query", c.expression}, dir.path(), home);
        waitUntilBusyFor(tool.Pid(), 5 * c.oneFileSeconds);
        tool.Signal(SIGTERM);
        int status = tool.Wait();
        double seconds = childrenSeconds() - before;
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM)
            << c.label << " " << status;
        EXPECT_EQ(tool.ReadLine(), "") << c.label;
        EXPECT_EQ(tool.Err(), "") << c.label;
        EXPECT_LT(seconds, 40 * c.oneFileSeconds) << c.label;
    }
}

TEST(QueryWithoutIndices, SaysThatStampelMakesThem)
{
    TempDir dir("query-none");
    ToolResult result = runTool(STAMPEL_ATTR_BINARY, {"query", "Audio:Year > 0"}, dir.path(),
                                {{"XDG_DATA_HOME", dir.file(".data")}});
    EXPECT_EQ(result.status, 2);
    EXPECT_NE(result.err.find("no attribute is indexed"), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("stampel -i"), std::string::npos) << result.err;
    EXPECT_FALSE(std::filesystem::exists(dir.file(".data")));
}

TEST_F(QueryCommand, ReindexMakesItExactAgainAfterChangesBehindTheIndex)
{
    std::filesystem::rename(fDir.file("a1.mp3"), fDir.file("renamed.mp3"));
    std::filesystem::remove(fDir.file("c1.mp3"));
    rawSetXattr(fDir.file("c2.mp3"), "user.haiku.Audio:Artist", stringValue("Faust"));
    rawSetXattr(fDir.file("d1.mp3"), "user.haiku.Audio:Year", int32Value(1999));
    removexattr(fDir.file("b2.mp3").c_str(), "user.haiku.Audio:Album");

    ToolResult reindex = attr({"reindex", "-r", "."});
    EXPECT_EQ(reindex.status, 0) << reindex.err;
    EXPECT_EQ(reindex.err, "");
    EXPECT_EQ(reindex.out, "");
    for (const char* expression : kExpressions)
        expectQueryIsExact(expression);
    expectQueryIsExact("Audio:Album == \"Live\"");
}

// Making an index does not index what was written before it; reindex does.
TEST(QueryAfterReindex, FindsFilesTaggedBeforeTheIndices)
{
    TempDir dir("query-reindex");
    environment_list home = {{"XDG_DATA_HOME", dir.file(".data")}};
    auto attr = [&](const std::vector<std::string>& args) {
        return runTool(STAMPEL_ATTR_BINARY, args, dir.path(), home);
    };
    ID3v1Fields fields;
    fields.artist = "Early";
    fields.title = "Bird";
    writeFile(dir.file("early.mp3"), mpegFrames(FrameSpec{}, 20) + id3v1Trailer(fields));
    ASSERT_EQ(attr({"mimeset", "early.mp3"}).status, 0);
    ASSERT_EQ(runTool(STAMPEL_BINARY, {"early.mp3"}, dir.path(), home).status, 0);
    ASSERT_EQ(runTool(STAMPEL_BINARY, {"-i"}, dir.path(), home).err, "");

    EXPECT_EQ(attr({"query", "Audio:Artist == \"Early\""}).status, 1);
    ToolResult reindex = attr({"reindex", "early.mp3"});
    EXPECT_EQ(reindex.status, 0) << reindex.err;
    ToolResult found = attr({"query", "Audio:Artist == \"Early\""});
    EXPECT_EQ(found.status, 0) << found.err;
    EXPECT_EQ(found.out, std::filesystem::canonical(dir.file("early.mp3")).string() + "\n");
}

TEST(ReindexWithoutIndices, SaysThatStampelMakesThem)
{
    TempDir dir("reindex-none");
    writeFile(dir.file("song.mp3"), "x");
    ToolResult result = runTool(STAMPEL_ATTR_BINARY, {"reindex", "song.mp3"}, dir.path(),
                                {{"XDG_DATA_HOME", dir.file(".data")}});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err,
              "stampel-attr: no attribute is indexed; stampel -i makes the indices\n");
}
