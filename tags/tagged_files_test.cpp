// The built tool run on files with tags: the attributes it leaves, byte
// for byte, what it prints where, and what it reads of each file.
#include <unistd.h>

#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "testing/id3_builders.h"
#include "testing/mpeg_frames.h"
#include "testing/raw_xattr.h"
#include "testing/run_tool.h"
#include "testing/temp_dir.h"

namespace {

using Attributes = std::map<std::string, std::string>;

// audioAttributes() strips this prefix, so the expected maps below begin at "Audio:", while direct
// rawGetXattr calls have to put it in front themselves.
const std::string kPrefix = "user.haiku.";

// Googletest builds a new fixture for each test, so each one has its own directory and no
// attributes or files carry over. The tool runs in that directory, which is why the tests can name
// their files without a path. No run here passes --all-tags.
class TaggedFilesTest : public testing::Test {
protected:
    TaggedFilesTest()
        : fDir("tagged")
    {
    }

    ToolResult stampel(const std::vector<std::string>& args)
    {
        return runTool(STAMPEL_BINARY, args, fDir.path(), environment());
    }

    // Points the tool's data home into the temporary directory, so that a run neither depends on
    // the data directory of whoever starts the test nor changes it.
    std::vector<std::pair<std::string, std::string>> environment() const
    {
        return {{"XDG_DATA_HOME", fDir.file(".data")}};
    }

    // An audio file with the stored type: `tag`, audio frames, `trailer`.
    std::string addSong(const std::string& name, const std::string& tag,
                        const std::string& trailer = "")
    {
        // The type is stored after the write, because an extended attribute needs a file to sit
        // on. With an empty `tag` and `trailer` the file holds audio frames alone, which is the
        // untagged case.
        std::string path = fDir.file(name);
        writeFile(path, tag + mpegFrames(FrameSpec{}, 20) + trailer);
        setStoredType(path);
        return path;
    }

    // The raw values of the Audio: attributes of `path`, by attribute name.
    static Attributes audioAttributes(const std::string& path)
    {
        // Collects every Audio: attribute rather than the expected ones, so comparing the whole
        // map also fails on an attribute that should not be there, such as a track for a tag
        // without one.
        Attributes attributes;
        for (const std::string& name : rawListXattrs(path)) {
            if (name.starts_with(kPrefix + "Audio:"))
                attributes[name.substr(kPrefix.size())] = rawGetXattr(path, name).value_or("");
        }
        return attributes;
    }

    TempDir fDir;
};

// An ID3v2.3 frame, whose id has four characters. The body is built as that of a text frame
// whatever the id, so the COMM, WXXX and TXXX frames below carry text frame bodies too.
std::string frame3(const std::string& id, const std::string& text)
{
    return id3v2Frame(3, id, textBody(text));
}

// The same for ID3v2.2, whose frame ids have three characters: "TT2" stands where 2.3 has "TIT2".
std::string frame2(const std::string& id, const std::string& text)
{
    return id3v2Frame(2, id, textBody(text));
}

}  // namespace

TEST_F(TaggedFilesTest, EachKindOfTagGivesItsAttributes)
{
    // Texts that need work before they are stored: the ISO-8859-1 byte E9 has to come out as the
    // UTF-8 pair C3 A9, "07/12" as the number 7, and "(17)Rock" as "Rock" without its reference.
    // The COMM frame is expected to leave no comment attribute.
    std::string v23 = addSong(
        "v23.mp3", id3v2Tag(3,
                            frame3("TPE1", "Band") + frame3("TIT2", "Caf\xE9")
                                + frame3("TALB", "Album") + frame3("TYER", "1999")
                                + frame3("TRCK", "07/12") + frame3("TCON", "(17)Rock")
                                + frame3("COMM", "engNo"),
                            100));
    // Two genre references in a row before the text: both are dropped and "Eurodisco" remains. The
    // tag has no year and no track; the year is still stored, as 0, while the track gets no
    // attribute.
    std::string v22 = addSong("v22.mp3", id3v2Tag(2, frame2("TP1", "Band") + frame2("TT2", "Song")
                                                         + frame2("TCO", "(17)(18)Eurodisco")));
    // The blanks behind "Band" must be trimmed. Track 200 does not fit a signed byte, and the
    // attribute expected below is 200 - 256 = -56.
    std::string v11 = addSong("v11.mp3", "",
                              id3v1Trailer({.title = "Song", .artist = "Band  ",
                                            .album = "Album", .year = "1984",
                                            .comment = "Comment", .track = 200, .genre = 84}));
    // A trailer padded with blanks and without a title: the title comes from the file name, but
    // the artist stays "Band" from the tag and does not become "Name". The comment fills all 30
    // bytes, which leaves no room for an ID3v1.1 track number, so no track is expected. Genre 255
    // is stored as "Other".
    std::string v1 = addSong("Name - Title.mp3", "",
                             id3v1Trailer({.artist = "Band", .comment = std::string(30, 'c'),
                                           .genre = 255, .fill = ' '}));

    ToolResult result = stampel({"-m", "v23.mp3", "v22.mp3", "v11.mp3", "Name - Title.mp3"});
    // Without -v a successful run prints nothing on either stream.
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(audioAttributes(v23), (Attributes{
                                        {"Audio:Artist", stringValue("Band")},
                                        {"Audio:Title", stringValue("Caf\xC3\xA9")},
                                        {"Audio:Album", stringValue("Album")},
                                        {"Audio:Year", int32Value(1999)},
                                        {"Audio:Track", int32Value(7)},
                                        {"Audio:Genre", stringValue("Rock")},
                                    }));
    EXPECT_EQ(audioAttributes(v22), (Attributes{
                                        {"Audio:Artist", stringValue("Band")},
                                        {"Audio:Title", stringValue("Song")},
                                        {"Audio:Year", int32Value(0)},
                                        {"Audio:Genre", stringValue("Eurodisco")},
                                    }));
    EXPECT_EQ(audioAttributes(v11), (Attributes{
                                        {"Audio:Artist", stringValue("Band")},
                                        {"Audio:Title", stringValue("Song")},
                                        {"Audio:Album", stringValue("Album")},
                                        {"Audio:Year", int32Value(1984)},
                                        {"Audio:Comment", stringValue("Comment")},
                                        {"Audio:Genre", stringValue("Fusion")},
                                        {"Audio:Track", int32Value(-56)},
                                    }));
    EXPECT_EQ(audioAttributes(v1), (Attributes{
                                       {"Audio:Artist", stringValue("Band")},
                                       {"Audio:Title", stringValue("Title")},
                                       {"Audio:Year", int32Value(0)},
                                       {"Audio:Comment", stringValue(std::string(30, 'c'))},
                                       {"Audio:Genre", stringValue("Other")},
                                   }));
}

TEST_F(TaggedFilesTest, FileNameGivesArtistAndTitleOfAnUntaggedFile)
{
    // Underscores count as blanks, so the name reads "Second Band - Another Song" and splits at
    // the hyphen; the extension is accepted in capitals.
    std::string underscores = addSong("Second_Band_-_Another_Song.MP3", "");
    std::string leadingHyphen = addSong("-Song.mp3", "");
    std::string plain = addSong("untitled.mp3", "");
    // "-Song.mp3" begins like an option but comes after a file name, and has to be taken as a file
    // for the check of its artist to hold.
    ToolResult result =
        stampel({"-m", "Second_Band_-_Another_Song.MP3", "-Song.mp3", "untitled.mp3"});
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(audioAttributes(underscores), (Attributes{
                                                {"Audio:Artist", stringValue("Second Band")},
                                                {"Audio:Title", stringValue("Another Song")},
                                                {"Audio:Year", int32Value(0)},
                                            }));
    // Nothing stands before the hyphen, so the artist is stored as an empty text. That differs
    // from "untitled.mp3", which has no hyphen and gets no artist attribute at all.
    EXPECT_EQ(rawGetXattr(leadingHyphen, kPrefix + "Audio:Artist"), stringValue(""));
    EXPECT_EQ(audioAttributes(plain), (Attributes{
                                          {"Audio:Title", stringValue("untitled")},
                                          {"Audio:Year", int32Value(0)},
                                      }));
}

TEST_F(TaggedFilesTest, TraceGoesToStandardOutputAndDiagnosticsToStandardError)
{
    std::string trailer = id3v1Trailer({.title = "V1 Title", .genre = 0});
    addSong("traced.mp3", id3v2Tag(3, frame3("TIT2", "Song") + frame3("TENC", "LAME")
                                          + frame3("WXXX", "http://example.org")
                                          + frame3("TXXX", "extra")));
    // Version 4 is refused, so "V2 Title" must not be stored; the trailer behind the audio
    // supplies the title instead.
    std::string refused =
        addSong("refused.mp3", id3v2Tag(4, frame3("TIT2", "V2 Title")), trailer);
    addSong("aborted.mp3",
            id3v2Tag(2, frame2("TT2", "Song") + frame2("TXX", std::string(2000, 'x'))));

    ToolResult result = stampel({"-v", "-m", "traced.mp3", "refused.mp3", "aborted.mp3"});
    EXPECT_EQ(result.status, 0);
    // The version line comes out before the version is judged, so the refused file has one too.
    // The TIT2 title is stored without a trace line; only the encoder, the URL and the unknown
    // frame are shown.
    EXPECT_EQ(result.out,
              "traced.mp3\n"
              "\tis ID3v2, version 3.0\n"
              "\tEncoded by: LAME\n"
              "\tid3v2: URL(XXX) = http://example.org\n"
              "\tid3v2: unknown tag (TXXX): extra\n"
              "refused.mp3\n"
              "\tis ID3v2, version 4.0\n"
              "aborted.mp3\n"
              "\tis ID3v2, version 2.0\n");
    EXPECT_EQ(result.err,
              "Unknown ID3v2 version 4\n"
              "id3v2: very high buffer size, aborting\n");
    EXPECT_EQ(rawGetXattr(refused, kPrefix + "Audio:Title"), stringValue("V1 Title"));
}

// With -2 nothing of the ID3v2 tag may show: no version line in the trace, and no Audio:Album,
// which only that tag could have given. Genre number 0 is a real genre, "Blues", not an absent
// one.
TEST_F(TaggedFilesTest, NoID3v2OptionTakesTheTrailer)
{
    std::string path =
        addSong("both.mp3", id3v2Tag(3, frame3("TIT2", "V2 Title") + frame3("TALB", "V2 Album")),
                id3v1Trailer({.title = "V1 Title", .genre = 0}));
    ToolResult result = stampel({"-2", "-m", "-v", "both.mp3"});
    EXPECT_EQ(result.out, "both.mp3\n");
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(audioAttributes(path), (Attributes{
                                         {"Audio:Title", stringValue("V1 Title")},
                                         {"Audio:Year", int32Value(0)},
                                         {"Audio:Genre", stringValue("Blues")},
                                     }));
}

TEST_F(TaggedFilesTest, HostileFilesAreHandledAndLeftUnchanged)
{
    std::string title = frame3("TIT2", "Song");
    // Each name has the form "X - Name", so the stored artist tells whether it came from the tag
    // or from the file name. In the first file 13 is the 10-byte frame header, the encoding byte
    // and "Ba". In the second the tag's size leaves 12 bytes for the TPE1 frame, its header and
    // two more, so the final "a" lies outside the tag; the explicit length 3 keeps the leading
    // zero byte in the string.
    const std::pair<std::string, std::string> files[] = {
        // A tag of 4000 bytes in a file that ends 2 bytes into the text of
        // its second frame.
        {"Cut - Name.mp3",
         (id3v2Header(3, 4000) + title + frame3("TPE1", "Band")).substr(0, 10 + title.size() + 13)},
        // A frame that claims more than the tag holds, and more bytes
        // behind the tag.
        {"Cross - Name.mp3", id3v2Header(3, static_cast<uint32_t>(title.size() + 12)) + title
                                 + id3v2FrameHeader(3, "TPE1", 500) + std::string("\0Ba", 3)},
        // Shorter than a trailer, beginning like one.
        {"Tiny - Name.mp3", id3v1Trailer({.title = "Trap"}).substr(0, 100)},
        {"Empty - Name.mp3", ""},
        {"Header - Name.mp3", "ID3\3"},
    };
    std::vector<std::string> args = {"-m"};
    std::map<std::string, std::string> before;
    for (const auto& [name, content] : files) {
        std::string path = fDir.file(name);
        writeFile(path, content);
        setStoredType(path);
        before[path] = content;
        args.push_back(name);
    }
    ToolResult result = stampel(args);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    // The results are stored in attributes beside the content, so the bytes of each file must be
    // the same after the run.
    for (const auto& [path, content] : before)
        EXPECT_EQ(readFile(path), content) << path;

    // What is left of a cut text is still used, and wins over "Cut" from the file name.
    EXPECT_EQ(rawGetXattr(fDir.file("Cut - Name.mp3"), kPrefix + "Audio:Artist"),
              stringValue("Ba"));
    // A frame that reaches past the end of its tag is dropped whole, so the artist comes from the
    // file name.
    EXPECT_EQ(rawGetXattr(fDir.file("Cross - Name.mp3"), kPrefix + "Audio:Artist"),
              stringValue("Cross"));
    // "Trap" must not appear: 100 bytes cannot hold a trailer of 128, even though they begin with
    // "TAG".
    EXPECT_EQ(audioAttributes(fDir.file("Tiny - Name.mp3")),
              (Attributes{
                  {"Audio:Artist", stringValue("Tiny")},
                  {"Audio:Title", stringValue("Name")},
                  {"Audio:Year", int32Value(0)},
              }));
}

namespace {

// Digits only: an empty text, a sign or a quoted buffer is no number.
bool isNumber(const std::string& text)
{
    return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

// The byte count and offset of a traced pread64 call, whose line ends in
// ", COUNT, OFFSET) = RESULT"; false for any other line.
bool countAndOffset(const std::string& line, std::string* count, std::string* offset)
{
    // Searches from the end, because the quoted file data earlier in the line may itself contain
    // commas or parentheses. For a line ending in ", 8192, 0) = 8192", `close` is the parenthesis
    // after 0, `second` the comma before 0 and `first` the comma before 8192. The tests for 0 keep
    // the "- 1" from wrapping around to the largest size_t, which would search the whole line
    // again.
    size_t close = line.rfind(") = ");
    size_t second = close == std::string::npos || close == 0 ? std::string::npos
                                                             : line.rfind(", ", close - 1);
    size_t first = second == std::string::npos || second == 0 ? std::string::npos
                                                              : line.rfind(", ", second - 1);
    if (first == std::string::npos)
        return false;
    *count = line.substr(first + 2, second - first - 2);
    *offset = line.substr(second + 2, close - second - 2);
    // A plain read call has no offset, so its quoted data lands in `count` and is rejected here.
    // Both outputs are already overwritten by then; they mean something only when the result is
    // true.
    return isNumber(*count) && isNumber(*offset);
}

// The system calls that read the file at `path`, from the log of strace -y,
// each as its name, the byte count asked for and the offset.
std::vector<std::string> readsOf(const std::string& path, const std::string& log)
{
    // With -y strace prints the path of a descriptor in angle brackets behind its number. The path
    // is made canonical since strace shows it with symbolic links resolved, and the closing ">, "
    // keeps a longer path that begins the same from matching. The file must exist, or canonical()
    // throws.
    std::string tracedPath("<");
    tracedPath.append(std::filesystem::canonical(path).string()).append(">, ");
    std::vector<std::string> reads;
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);) {
        if (line.find(tracedPath) == std::string::npos)
            continue;
        // Skips the process id that -f puts in front of each line; the call's name runs from there
        // to the parenthesis.
        size_t name = line.find_first_not_of("0123456789 ");
        std::string call = line.substr(name, line.find('(', name) - name);
        std::string count;
        std::string offset;
        // A read of any other form is kept as its whole line, so it makes the comparison fail and
        // shows up in the message instead of going uncounted.
        if (countAndOffset(line, &count, &offset))
            reads.push_back(call + " " + count + " at " + offset);
        else
            reads.push_back(line);
    }
    return reads;
}

}  // namespace

// Tags cost at most one read of 8192 bytes at the start and one of 128 at
// the end, counted at the system calls on the file.
TEST_F(TaggedFilesTest, TagsCostAtMostTwoReadsOfTheFile)
{
    // A trial run on /bin/true is needed besides the check for the program, since strace may be
    // installed where tracing is not permitted, as in some containers.
    const std::string strace = "/usr/bin/strace";
    if (access(strace.c_str(), X_OK) != 0
        || runTool(strace, {"-o", "/dev/null", "/bin/true"}).status != 0)
        GTEST_SKIP() << "strace cannot trace processes here";
    std::string tagged = addSong("tagged.mp3", id3v2Tag(3, frame3("TIT2", "Song"), 2000),
                                 id3v1Trailer({.title = "Song"}));
    std::string trailed = addSong("trailed.mp3", "", id3v1Trailer({.title = "Song"}));
    std::string untagged = addSong("untagged.mp3", "");
    // The files must be longer than the first read. Otherwise that read would already cover the
    // trailer, and the expected second read would prove nothing.
    for (const std::string& path : {tagged, trailed, untagged})
        ASSERT_GT(readFile(path).size(), 8192u);
    std::string tiny = fDir.file("tiny.mp3");
    writeFile(tiny, id3v1Trailer({.title = "Trap"}).substr(0, 100));
    setStoredType(tiny);

    std::string log = fDir.file("strace.log");
    // The leak checker of a sanitizer build cannot run under ptrace.
    auto tracedEnvironment = environment();
    tracedEnvironment.emplace_back("ASAN_OPTIONS", "detect_leaks=0");
    // Traces the whole family of read calls, so that a switch from pread64 to another one cannot
    // hide a read. The log goes to a file of its own, apart from what the tool prints.
    ToolResult result = runTool(strace,
                                {"-f", "-y", "-e", "trace=read,pread64,readv,preadv,preadv2",
                                 "-o", log, STAMPEL_BINARY, "-m", "tagged.mp3", "trailed.mp3",
                                 "untagged.mp3", "tiny.mp3"},
                                fDir.path(), tracedEnvironment);
    ASSERT_EQ(result.status, 0) << result.err;

    std::string trace = readFile(log);
    // The offset of the last 128 bytes: a file of 9000 bytes gives 8872.
    auto trailerAt = [](const std::string& path) {
        return std::to_string(readFile(path).size() - 128);
    };
    // This file has a trailer too, but the ID3v2 tag at its start is enough and the end is not
    // read.
    EXPECT_EQ(readsOf(tagged, trace), (std::vector<std::string>{"pread64 8192 at 0"}));
    EXPECT_EQ(readsOf(trailed, trace), (std::vector<std::string>{
                                           "pread64 8192 at 0",
                                           "pread64 128 at " + trailerAt(trailed),
                                       }));
    // Finding out that there is no trailer costs the same second read as finding one.
    EXPECT_EQ(readsOf(untagged, trace), (std::vector<std::string>{
                                            "pread64 8192 at 0",
                                            "pread64 128 at " + trailerAt(untagged),
                                        }));
    // A file shorter than a trailer is not read for one at all.
    std::vector<std::string> tinyReads = readsOf(tiny, trace);
    // Without this the loop below would pass with nothing checked if no line of the log matched
    // the file.
    EXPECT_FALSE(tinyReads.empty());
    for (const std::string& read : tinyReads)
        EXPECT_FALSE(read.starts_with("pread64 128 ")) << read;
}
