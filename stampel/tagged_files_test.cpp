// The built tool run on files with tags, with and without --all-tags:
// the attributes it leaves, byte for byte, what it prints where, and what
// it reads of each file.
#include <sys/xattr.h>

#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "testing/ape_builders.h"
#include "testing/audio_record.h"
#include "testing/id3_builders.h"
#include "testing/mpeg_frames.h"
#include "testing/raw_xattr.h"
#include "testing/run_tool.h"
#include "testing/strace_reads.h"
#include "testing/hostile_tags.h"
#include "testing/temp_dir.h"
#include "testing/test_library.h"

namespace {

using Attributes = std::map<std::string, std::string>;

// Checks byte for byte how the built tool turns tags into attributes. A test puts a tag, MPEG
// frames and a trailer together into a file, runs the tool on it, and compares the raw values that
// audioAttributes() reads back with a map written out or made by attributesOf() from an expected
// record. library() holds one row per file with the results expected of the classic reader and of
// --all-tags. The traced tests run the tool under strace and check from the log which bytes were
// read. Without -f existing attributes stay, so they are removed between two runs on one file.
const std::string kPrefix = "user.haiku.";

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

    std::vector<std::pair<std::string, std::string>> environment() const
    {
        return {{"XDG_DATA_HOME", fDir.file(".data")}};
    }

    // An audio file with the stored type: `tag`, audio frames, `trailer`.
    std::string addSong(const std::string& name, const std::string& tag,
                        const std::string& trailer = "")
    {
        std::string path = fDir.file(name);
        // The order makes the two tags findable: an ID3v2 tag is looked for at byte 0 and an ID3v1
        // trailer in the last 128 bytes, so a trailer built of several tags must end with the
        // ID3v1 one.
        writeFile(path, tag + mpegFrames(FrameSpec{}, 20) + trailer);
        setStoredType(path);
        return path;
    }

    // Writes each of `files` (leaf name, content) as an audio file with the
    // stored type and appends its name to `args`; returns the contents by
    // leaf name.
    std::map<std::string, std::string> addFiles(
        const std::vector<std::pair<std::string, std::string>>& files,
        std::vector<std::string>& args)
    {
        // The names are appended in the order of the list, which is the order the tool reports
        // them in, while the returned map is sorted by name. The options have to be in args before
        // the call, since the first name ends them.
        std::map<std::string, std::string> contents;
        for (const auto& [name, content] : files) {
            std::string path = fDir.file(name);
            writeFile(path, content);
            setStoredType(path);
            contents[name] = content;
            args.push_back(name);
        }
        return contents;
    }

    // The raw values of the Audio: attributes of `path`, by attribute name.
    static Attributes audioAttributes(const std::string& path)
    {
        Attributes attributes;
        for (const std::string& name : rawListXattrs(path)) {
            if (name.starts_with(kPrefix + "Audio:"))
                attributes[name.substr(kPrefix.size())] = rawGetXattr(path, name).value_or("");
        }
        return attributes;
    }

    static void removeAudioAttributes(const std::string& path)
    {
        // audioAttributes returns a map of its own, so taking attributes off the file does not
        // disturb the loop. The stored type stays, and the file can be handled again as if for the
        // first time.
        for (const auto& [name, value] : audioAttributes(path))
            removexattr(path.c_str(), (kPrefix + name).c_str());
    }

    TempDir fDir;
};

std::string frame3(const std::string& id, const std::string& text)
{
    return id3v2Frame(3, id, textBody(text));
}

std::string frame2(const std::string& id, const std::string& text)
{
    return id3v2Frame(2, id, textBody(text));
}

// 25 times the 8192 bytes that the classic reader takes from the start of a file, so no frame
// behind a cover can be within its reach.
constexpr size_t kCoverBytes = 200 * 1024;

// The attributes the writer makes of `song`: the year always, the track
// when known.
Attributes attributesOf(const RecordValues& song)
{
    Attributes attributes = {{"Audio:Year", int32Value(song.year)}};
    const std::pair<const char*, const std::optional<std::string>*> texts[] = {
        {"Audio:Artist", &song.artist}, {"Audio:Title", &song.title},
        {"Audio:Album", &song.album},   {"Audio:Comment", &song.comment},
        {"Audio:Genre", &song.genre},
    };
    for (const auto& [name, text] : texts) {
        // This asks whether the text is there at all, not whether it is empty: a field set to ""
        // is expected as an attribute with an empty text, a field left out as no attribute.
        if (*text)
            attributes[name] = stringValue(**text);
    }
    if (song.track != 0)
        attributes["Audio:Track"] = int32Value(song.track);
    return attributes;
}

}  // namespace

TEST_F(TaggedFilesTest, EachKindOfTagGivesItsAttributes)
{
    // The track is the number before the slash, 7 of "07/12", and the genre is the text behind the
    // number in brackets, "Rock". The comment frame leaves no trace in the attributes expected
    // below: the classic reader takes no comment from this tag.
    std::string v23 = addSong(
        "v23.mp3", id3v2Tag(3,
                            frame3("TPE1", "Band") + frame3("TIT2", "Caf\xE9")
                                + frame3("TALB", "Album") + frame3("TYER", "1999")
                                + frame3("TRCK", "07/12") + frame3("TCON", "(17)Rock")
                                + frame3("COMM", "engNo"),
                            100));
    // Two numbers in brackets are both skipped, and the text behind them, "Eurodisco", is the
    // genre. There is no year or track frame: the year is still written, as 0, and the track is
    // not.
    std::string v22 = addSong("v22.mp3", id3v2Tag(2, frame2("TP1", "Band") + frame2("TT2", "Song")
                                                         + frame2("TCO", "(17)(18)Eurodisco")));
    // The trailer keeps the track in one byte, and the attribute takes it as a signed one: 200
    // becomes 200 - 256 = -56. The spaces behind "Band" are dropped, and genre number 84 is
    // written as "Fusion".
    std::string v11 = addSong("v11.mp3", "",
                              id3v1Trailer({.title = "Song", .artist = "Band  ",
                                            .album = "Album", .year = "1984",
                                            .comment = "Comment", .track = 200, .genre = 84}));
    // A comment of the full 30 characters leaves no room for the track of ID3v1.1, so none is
    // expected. The title is blank in the trailer and comes from the file name, while the artist
    // "Band" wins over the "Name" in it. Genre 255 is beyond the list and gives "Other".
    std::string v1 = addSong("Name - Title.mp3", "",
                             id3v1Trailer({.artist = "Band", .comment = std::string(30, 'c'),
                                           .genre = 255, .fill = ' '}));

    ToolResult result = stampel({"-m", "v23.mp3", "v22.mp3", "v11.mp3", "Name - Title.mp3"});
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
    std::string underscores = addSong("Second_Band_-_Another_Song.MP3", "");
    std::string leadingHyphen = addSong("-Song.mp3", "");
    std::string plain = addSong("untitled.mp3", "");
    // -Song.mp3 must not come first: in front of the first path it would be read as a cluster of
    // option letters and end in the usage text.
    ToolResult result =
        stampel({"-m", "Second_Band_-_Another_Song.MP3", "-Song.mp3", "untitled.mp3"});
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(audioAttributes(underscores), (Attributes{
                                                {"Audio:Artist", stringValue("Second Band")},
                                                {"Audio:Title", stringValue("Another Song")},
                                                {"Audio:Year", int32Value(0)},
                                            }));
    // A hyphen right at the start leaves an empty artist, which is written as an attribute with an
    // empty text; without any hyphen, as in untitled.mp3, there is no artist attribute.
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
    // The version in the tag's header is enough for the refusal, so it does not matter that the
    // frame inside is in the 2.3 form. The reader then turns to the trailer, which gives "V1
    // Title".
    std::string refused =
        addSong("refused.mp3", id3v2Tag(4, frame3("TIT2", "V2 Title")), trailer);
    addSong("aborted.mp3",
            id3v2Tag(2, frame2("TT2", "Song") + frame2("TXX", std::string(2000, 'x'))));

    ToolResult result = stampel({"-v", "-m", "traced.mp3", "refused.mp3", "aborted.mp3"});
    EXPECT_EQ(result.status, 0);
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

TEST_F(TaggedFilesTest, NoID3v2OptionTakesTheTrailer)
{
    // Both tags carry a title, and the ID3v2 tag an album as well. With -2 the title is the
    // trailer's, no album appears, and the trace has no line about an ID3v2 version, so the tag
    // was not taken up at all.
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
    std::vector<std::string> args = {"-m"};
    std::map<std::string, std::string> before = addFiles(damagedTagFiles(), args);
    ToolResult result = stampel(args);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    for (const auto& [name, content] : before)
        EXPECT_EQ(readFile(fDir.file(name)), content) << name;

    // The frame is cut by the end of the file, and the classic reader keeps the two letters it
    // finds. In the next file the artist comes from the name, "Cross - Name", and in the last one
    // everything does.
    EXPECT_EQ(rawGetXattr(fDir.file("Cut - Name.mp3"), kPrefix + "Audio:Artist"),
              stringValue("Ba"));
    EXPECT_EQ(rawGetXattr(fDir.file("Cross - Name.mp3"), kPrefix + "Audio:Artist"),
              stringValue("Cross"));
    EXPECT_EQ(audioAttributes(fDir.file("Tiny - Name.mp3")),
              (Attributes{
                  {"Audio:Artist", stringValue("Tiny")},
                  {"Audio:Title", stringValue("Name")},
                  {"Audio:Year", int32Value(0)},
              }));
}

// Tags cost at most one read of 8192 bytes at the start and one of 128 at
// the end, counted at the system calls on the file.
TEST_F(TaggedFilesTest, TagsCostAtMostTwoReadsOfTheFile)
{
    if (!canTrace())
        GTEST_SKIP() << "strace cannot trace processes here";
    std::string tagged = addSong("tagged.mp3", id3v2Tag(3, frame3("TIT2", "Song"), 2000),
                                 id3v1Trailer({.title = "Song"}));
    std::string trailed = addSong("trailed.mp3", "", id3v1Trailer({.title = "Song"}));
    std::string untagged = addSong("untagged.mp3", "");
    // In a file longer than 8192 bytes the last 128 are not all within the first read, so the
    // trailer needs a second one.
    for (const std::string& path : {tagged, trailed, untagged})
        ASSERT_GT(readFile(path).size(), 8192u);
    std::string tiny = fDir.file("tiny.mp3");
    // The first 100 bytes of a trailer, its opening mark among them, make a file where a trailer
    // would have to start at 100 - 128 = -28.
    writeFile(tiny, id3v1Trailer({.title = "Trap"}).substr(0, 100));
    setStoredType(tiny);

    std::string log = fDir.file("strace.log");
    ToolResult result = runTraced(log, STAMPEL_BINARY,
                                  {"-m", "tagged.mp3", "trailed.mp3", "untagged.mp3", "tiny.mp3"},
                                  fDir.path(), environment());
    ASSERT_EQ(result.status, 0) << result.err;

    std::string trace = readFile(log);
    auto trailerAt = [](const std::string& path) {
        return std::to_string(readFile(path).size() - 128);
    };
    EXPECT_EQ(readsOf(tagged, trace), (std::vector<std::string>{"pread64 8192 at 0"}));
    EXPECT_EQ(readsOf(trailed, trace), (std::vector<std::string>{
                                           "pread64 8192 at 0",
                                           "pread64 128 at " + trailerAt(trailed),
                                       }));
    EXPECT_EQ(readsOf(untagged, trace), (std::vector<std::string>{
                                            "pread64 8192 at 0",
                                            "pread64 128 at " + trailerAt(untagged),
                                        }));
    // A file shorter than a trailer is not read for one at all.
    std::vector<std::string> tinyReads = readsOf(tiny, trace);
    EXPECT_FALSE(tinyReads.empty());
    for (const std::string& read : tinyReads)
        EXPECT_FALSE(read.starts_with("pread64 128 ")) << read;
}

namespace {

// Texts beyond ASCII: Latin-1 letters, Greek, Japanese, and a character
// outside the Basic Multilingual Plane (a surrogate pair in UTF-16).
const std::string kMotorhead = "Mot\xC3\xB6rhead";
const std::string kCafe = "Caf\xC3\xA9 Noir";
const std::string kAero = "\xC3\x86r\xC3\xB8";
const std::string kBjork = "Bj\xC3\xB6rk";
const std::string kGreek = "\xCE\x95\xCE\xBB\xCE\xBB\xCE\xB7\xCE\xBD\xCE\xB9\xCE\xBA\xCE\xAC";
const std::string kTokyo = "\xE6\x9D\xB1\xE4\xBA\xAC";
const std::string kNote = "\xF0\x9F\x8E\xB5";
const std::string kE = "\xC3\xA9";

std::string text(uint8_t major, const std::string& id, const std::string& value,
                 TextEncoding encoding = TextEncoding::Latin1)
{
    return id3v2Frame(major, id, textBody({value}, encoding));
}

// An ID3v2.4 text frame may hold several values; --all-tags joins them, so {"17", "Pop"} is
// expected as "Rock / Pop".
std::string values4(const std::string& id, const std::vector<std::string>& values,
                    TextEncoding encoding = TextEncoding::Utf8)
{
    return id3v2Frame(4, id, textBody(values, encoding));
}

// An empty description marks the comment proper; one such as "iTunNORM" belongs to a program's own
// data, which --all-tags has to pass over.
std::string comment(uint8_t major, const std::string& description, const std::string& value,
                    TextEncoding encoding = TextEncoding::Latin1)
{
    return id3v2Frame(major, major == 2 ? "COM" : "COMM", commentBody(description, value, encoding));
}

// An ID3v2.4 frame unsynchronised on its own, its size that of the bytes
// as they lie.
std::string unsynchronisedFrame4(const std::string& id, const std::string& body)
{
    std::string bytes = unsynchronised(body);
    // 0x02 is the unsynchronisation flag in the ID3v2.4 frame header, by which a reader knows that
    // this frame has zero bytes to take out.
    return id3v2FrameHeader(4, id, static_cast<uint32_t>(bytes.size()), 0x02) + bytes;
}

std::string repeated(const std::string& value, size_t count)
{
    std::string out;
    for (size_t i = 0; i < count; i++)
        out += value;
    return out;
}

// One file of the library, and what each mode makes of it.
struct LibraryFile {
    // Where the tags give no title, the name without its extension is expected as the title; no
    // name in the library has a hyphen, so none gives an artist.
    std::string name;
    std::string tag;
    std::string trailer;
    RecordValues classic;
    // Whole lines with their newlines, or nothing: the test joins those of all rows and compares
    // the sum with the standard error of one run.
    std::string classicErr;
    RecordValues allTags;
    std::string allTagsErr;
};

const std::string kVersion4 = "Unknown ID3v2 version 4\n";

// The order of the rows is the order of the arguments and so of the messages. A new row needs the
// expected record and messages of both modes; fields left out of a record are expected to give no
// attribute, except the year, which is expected as 0.
std::vector<LibraryFile> library()
{
    std::vector<LibraryFile> files;
    // Both modes read the Latin-1 text and turn it into UTF-8; the comment is the one thing that
    // only --all-tags takes from this tag. The positional record at the end lists title, artist,
    // album, comment, genre, track and year.
    files.push_back({"v23 latin1.mp3",
                     id3v2Tag(3, text(3, "TPE1", kMotorhead) + text(3, "TIT2", kCafe)
                                     + text(3, "TALB", kAero) + text(3, "TYER", "1999")
                                     + text(3, "TRCK", "07/12") + text(3, "TCON", "(17)Rock")
                                     + comment(3, "", "Kommentar"),
                              64),
                     "",
                     {.title = kCafe, .artist = kMotorhead, .album = kAero, .genre = "Rock", .track = 7, .year = 1999},
                     "",
                     {kCafe, kMotorhead, kAero, "Kommentar", "Rock", 7, 1999},
                     ""});
    // The classic reader passes over each frame in UTF-16 without a message and keeps the two in
    // Latin-1, the year and the track, so its title is the file's name. --all-tags reads them all
    // and writes the genre number 24 as "Soundtrack".
    files.push_back({"v23 utf16.mp3",
                     id3v2Tag(3, text(3, "TPE1", kBjork, TextEncoding::Utf16)
                                     + text(3, "TIT2", kGreek + " " + kTokyo + " " + kNote,
                                            TextEncoding::Utf16)
                                     + text(3, "TALB", kAero, TextEncoding::Utf16BigBom)
                                     + text(3, "TYER", "1997") + text(3, "TRCK", "2")
                                     + text(3, "TCON", "(24)", TextEncoding::Utf16)),
                     "",
                     {.title = "v23 utf16", .track = 2, .year = 1997},
                     "",
                     {.title = kGreek + " " + kTokyo + " " + kNote, .artist = kBjork, .album = kAero,
                      .genre = "Soundtrack", .track = 2, .year = 1997},
                     ""});
    // The year is the first part of the date 2004-03-31, and the genre number 17 becomes "Rock"
    // before it is joined with "Pop". The literals of the comment are split because c and d are
    // hex digits and would otherwise be taken into the escape before them.
    files.push_back({"v24 utf8.mp3",
                     id3v2Tag(4, values4("TPE1", {kTokyo}) + values4("TIT2", {kGreek + " " + kNote})
                                     + values4("TALB", {kAero}) + values4("TDRC", {"2004-03-31"})
                                     + values4("TRCK", {"3/10"}) + values4("TCON", {"17", "Pop"})
                                     + comment(4, "", "\xC3\x9Cn\xC3\xAF" "c\xC3\xB6" "d\xC3\xA9",
                                               TextEncoding::Utf8),
                              64),
                     "",
                     {.title = "v24 utf8"},
                     kVersion4,
                     {kGreek + " " + kNote, kTokyo, kAero,
                      "\xC3\x9Cn\xC3\xAF" "c\xC3\xB6" "d\xC3\xA9", "Rock / Pop", 3, 2004},
                     ""});
    files.push_back({"v24 utf16.mp3",
                     id3v2Tag(4, values4("TPE1", {"Simon", "Garfunkel"}, TextEncoding::Utf16)
                                     + values4("TIT2", {"\xC3\x87" "a ira " + kNote},
                                               TextEncoding::Utf16BE)
                                     + values4("TALB", {kTokyo}, TextEncoding::Utf16BigBom)
                                     + values4("TDRC", {"1970"}, TextEncoding::Utf16)
                                     + values4("TCON", {"Folk"}, TextEncoding::Utf16BE)),
                     "",
                     {.title = "v24 utf16"},
                     kVersion4,
                     {.title = "\xC3\x87" "a ira " + kNote, .artist = "Simon / Garfunkel", .album = kTokyo,
                      .genre = "Folk", .year = 1970},
                     ""});
    // The title is in UTF-16, so the classic reader falls back to the file's name for it, but it
    // has artist, album, year and track from the tag. A genre that is a bare "(26)", with no text
    // behind it, gives that reader none; --all-tags looks the number up.
    files.push_back({"v22.mp3",
                     id3v2Tag(2, text(2, "TP1", "St\xC3\xA9r\xC3\xA9olab")
                                     + text(2, "TT2", "Ping Pong", TextEncoding::Utf16)
                                     + text(2, "TAL", "Mars Audiac Quintet") + text(2, "TYE", "1994")
                                     + text(2, "TRK", "5") + text(2, "TCO", "(26)")
                                     + comment(2, "", "v2.2 comment")),
                     "",
                     {.title = "v22", .artist = "St\xC3\xA9r\xC3\xA9olab", .album = "Mars Audiac Quintet",
                      .track = 5, .year = 1994},
                     "",
                     {"Ping Pong", "St\xC3\xA9r\xC3\xA9olab", "Mars Audiac Quintet", "v2.2 comment",
                      "Ambient", 5, 1994},
                     ""});
    // The cover fills the classic reader's 8192 bytes, so even the Latin-1 frames behind it are
    // lost to that reader.
    std::string coverFirst = id3v2Tag(3, id3v2Frame(3, "APIC", pictureBody(kCoverBytes))
                                             + text(3, "TPE1", "Portishead")
                                             + text(3, "TIT2", "Roads", TextEncoding::Utf16)
                                             + text(3, "TALB", "Dummy") + text(3, "TYER", "1994")
                                             + text(3, "TRCK", "11") + text(3, "TCON", "(26)"),
                                      500);
    // The size in the message is the one in the tag's header, which leaves out the ten bytes of
    // the header itself, hence size() - 10; the 500 bytes of padding count.
    files.push_back({"cover first.mp3",
                     coverFirst,
                     "",
                     {.title = "cover first"},
                     "ID3 buffer too small (size = " + std::to_string(coverFirst.size() - 10)
                         + ")... (lazy programmer)\n",
                     {.title = "Roads", .artist = "Portishead", .album = "Dummy", .genre = "Ambient",
                      .track = 11, .year = 1994},
                     ""});
    files.push_back({"cover last.mp3",
                     id3v2Tag(4, values4("TPE1", {kBjork}) + values4("TIT2", {"J\xC3\xB3ga"})
                                     + id3v2Frame(4, "APIC", pictureBody(kCoverBytes)),
                              1000),
                     "",
                     {.title = "cover last"},
                     kVersion4,
                     {.title = "J\xC3\xB3ga", .artist = kBjork},
                     ""});
    files.push_back({"ape.mp3",
                     "",
                     apev2Tag({{"Artist", "Sigur R\xC3\xB3s"}, {"Title", "Hopp\xC3\xADpolla"},
                               {"Album", "Takk..."}, {"Year", "2005"}, {"Track", "4/11"},
                               {"Genre", "Post-Rock"}, {"Comment", "from APE"}}),
                     {.title = "ape"},
                     "",
                     {"Hopp\xC3\xADpolla", "Sigur R\xC3\xB3s", "Takk...", "from APE", "Post-Rock", 4,
                      2005},
                     ""});
    // The record and id3v1Trailer() take their values in different orders: the record ends with
    // comment, genre, track and year, the trailer with year, comment, track and genre. The
    // trailer's \xE9 is Latin-1 and becomes \xC3\xA9, and its genre 17 becomes "Rock". Both modes
    // are expected to agree.
    RecordValues trailerSong = {"Caf\xC3\xA9", "Band", "Album", "Comment", "Rock", 5, 1984};
    files.push_back({"v1 only.mp3",
                     "",
                     id3v1Trailer({"Caf\xE9", "Band", "Album", "1984", "Comment", 5, 17}),
                     trailerSong,
                     "",
                     trailerSong,
                     ""});
    // A tag with nothing but 200 bytes of padding satisfies the classic reader, which then leaves
    // the trailer alone; --all-tags fills the fields that are still open from the trailer. The
    // trailer's empty album and its track -1 give no attributes.
    files.push_back({"v1 and empty v2.mp3",
                     id3v2Tag(3, "", 200),
                     id3v1Trailer({"Trailer Song", "Trailer Band", "", "2010", "", -1, 0}),
                     {.title = "v1 and empty v2"},
                     "",
                     {.title = "Trailer Song", .artist = "Trailer Band", .genre = "Blues",
                      .year = 2010},
                     ""});
    // The classic reader reads the bytes as they lie: the title's text
    // ends at the zero byte behind its 0xFF.
    files.push_back({"unsync v23.mp3",
                     id3v2TagWithBody(3, kUnsynchronisedTag,
                                      unsynchronised(text(3, "TPE1", "Band")
                                                     + text(3, "TALB", "Album")
                                                     + text(3, "TIT2", "\xC3\xBF\xC3\xA9"))),
                     "",
                     {.title = "\xC3\xBF", .artist = "Band", .album = "Album"},
                     "",
                     {.title = "\xC3\xBF\xC3\xA9", .artist = "Band", .album = "Album"},
                     ""});
    // The frames are marked as unsynchronised as well as the tag, but the inserted zeros must be
    // taken out only once. In little-endian UTF-16 the letter \xC3\xBF of the title is FF 00,
    // stored as FF 00 00; a second pass would also take the zero that belongs to it.
    files.push_back({"unsync v24.mp3",
                     id3v2TagWithBody(4, kUnsynchronisedTag,
                                      unsynchronisedFrame4("TIT2", textBody({"\xC3\xBF\xC3\xBF \xC5\xB8"},
                                                                            TextEncoding::Utf16))
                                          + unsynchronisedFrame4("TPE1",
                                                                 textBody({"\xC3\xBF\xC3\xA9"},
                                                                          TextEncoding::Latin1))),
                     "",
                     {.title = "unsync v24"},
                     kVersion4,
                     {.title = "\xC3\xBF\xC3\xBF \xC5\xB8", .artist = "\xC3\xBF\xC3\xA9"},
                     ""});
    files.push_back({"ext header v24.mp3",
                     id3v2TagWithBody(4, kExtendedHeader,
                                      id3v2ExtendedHeader(4) + values4("TPE1", {"Band"})
                                          + values4("TIT2", {"Extended"}) + std::string(100, '\0')),
                     "",
                     {.title = "ext header v24"},
                     kVersion4,
                     {.title = "Extended", .artist = "Band"},
                     ""});
    // TagLib 1.13 reads no frame behind an ID3v2.3 extended header: the
    // file is reported, and its trailer stands in. The classic reader
    // takes the extended header for a frame of size 0 and stops quietly.
    files.push_back({"ext header v23.mp3",
                     id3v2TagWithBody(3, kExtendedHeader,
                                      id3v2ExtendedHeader(3) + text(3, "TIT2", "Lost")
                                          + std::string(100, '\0')),
                     id3v1Trailer({.title = "Trailer Title", .artist = "Trailer Band"}),
                     {.title = "ext header v23"},
                     "",
                     {.title = "Trailer Title", .artist = "Trailer Band"},
                     "could not read the tags of 'ext header v23.mp3'\n"});
    // Each field is settled on its own: ID3v2 before APEv2 before ID3v1. Title and genre come from
    // the first, artist, album and year from the second, and comment and track, which only the
    // trailer has, from the third. The classic reader refuses version 4 and takes the trailer as
    // it stands.
    files.push_back({"precedence.mp3",
                     id3v2Tag(4, values4("TIT2", {"V2 Title"}) + values4("TCON", {"RX"})),
                     apev2Tag({{"Title", "APE Title"}, {"Artist", "APE Artist"},
                               {"Album", "APE Album"}, {"Year", "2005"}})
                         + id3v1Trailer({"V1 Title", "V1 Artist", "V1 Album", "1984", "V1 Comment",
                                         9, 17}),
                     {"V1 Title", "V1 Artist", "V1 Album", "V1 Comment", "Rock", 9, 1984},
                     kVersion4,
                     {"V2 Title", "APE Artist", "APE Album", "V1 Comment", "Remix", 9, 2005},
                     ""});
    // The comment with the description iTunNORM stands first and must not be taken. The genre
    // codes RX and CR are written as "Remix" and "Cover"; the classic reader makes no genre of
    // them.
    files.push_back({"genres and comments.mp3",
                     id3v2Tag(3, text(3, "TIT2", "Song") + text(3, "TCON", "(RX)(CR)")
                                     + comment(3, "iTunNORM", " 0000000A")
                                     + comment(3, "", "The comment")),
                     "",
                     {.title = "Song"},
                     "",
                     {.title = "Song", .comment = "The comment", .genre = "Remix / Cover"},
                     ""});
    // The title is 150 letters of two bytes, and 127 of them, 254 bytes, are expected: a 255th
    // byte would be half a letter. Spaces and tabs at the end go, and an album of blanks gives no
    // attribute. The comment body is 16 bytes with zeros inside, hence the explicit length; its
    // \x00\xD8 is half a surrogate pair and comes out as U+FFFD.
    files.push_back({"long texts.mp3",
                     id3v2Tag(4, values4("TIT2", {repeated(kE, 150)}) + values4("TPE1", {"Band \t "})
                                     + values4("TALB", {"   "})
                                     + id3v2Frame(4, "COMM",
                                                  std::string("\x01" "eng\xFF\xFE\0\0\xFF\xFE"
                                                              "A\0\x00\xD8" "B\0",
                                                              16))),
                     "",
                     {.title = "long texts"},
                     kVersion4,
                     {.title = repeated(kE, 127), .artist = "Band",
                      .comment = "A\xEF\xBF\xBD" "B"},
                     ""});
    // TagLib gives nothing for UTF-16 without a byte order mark; the
    // trailer stands in for it.
    files.push_back({"utf16 without bom.mp3",
                     id3v2Tag(3, text(3, "TIT2", "Title")
                                     + text(3, "TPE1", "Band", TextEncoding::Utf16NoBom)),
                     id3v1Trailer({.title = "Trailer Title", .artist = "Trailer Band"}),
                     {.title = "Title"},
                     "",
                     {.title = "Title", .artist = "Trailer Band"},
                     ""});
    return files;
}

}  // namespace

TEST_F(TaggedFilesTest, EachModeGivesEachFileOfALibraryWhatItsTagsHold)
{
    std::vector<LibraryFile> files = library();
    std::vector<std::string> names;
    std::string classicErr;
    std::string allTagsErr;
    for (const LibraryFile& file : files) {
        addSong(file.name, file.tag, file.trailer);
        names.push_back(file.name);
        classicErr += file.classicErr;
        allTagsErr += file.allTagsErr;
    }

    std::vector<std::string> classicArgs = {"-m"};
    classicArgs.insert(classicArgs.end(), names.begin(), names.end());
    ToolResult classic = stampel(classicArgs);
    EXPECT_EQ(classic.status, 0);
    EXPECT_EQ(classic.out, "");
    EXPECT_EQ(classic.err, classicErr);
    for (const LibraryFile& file : files) {
        EXPECT_EQ(audioAttributes(fDir.file(file.name)), attributesOf(file.classic)) << file.name;
        // The next run is without -f and would keep what lies here, so a wrong result of
        // --all-tags could hide behind the classic one.
        removeAudioAttributes(fDir.file(file.name));
    }

    std::vector<std::string> allTagsArgs = {"--all-tags", "-m"};
    allTagsArgs.insert(allTagsArgs.end(), names.begin(), names.end());
    ToolResult allTags = stampel(allTagsArgs);
    EXPECT_EQ(allTags.status, 0);
    EXPECT_EQ(allTags.out, "");
    EXPECT_EQ(allTags.err, allTagsErr);
    for (const LibraryFile& file : files)
        EXPECT_EQ(audioAttributes(fDir.file(file.name)), attributesOf(file.allTags)) << file.name;
}

TEST_F(TaggedFilesTest, AllTagsKeepsTheFileNameAndTheStreamFacts)
{
    std::string path = addSong("Band - Song.mp3", id3v2Tag(4, values4("TALB", {"Album"})));
    // The classic reader refuses the tag, so this run leaves just what the file name and the audio
    // stream give, and -F adds the framerate.
    ASSERT_EQ(stampel({"-F", "Band - Song.mp3"}).err, kVersion4);
    Attributes classic = audioAttributes(path);
    removeAudioAttributes(path);
    ASSERT_EQ(stampel({"--all-tags", "-F", "Band - Song.mp3"}).err, "");
    classic["Audio:Album"] = stringValue("Album");
    EXPECT_EQ(audioAttributes(path), classic);
    // Two runs that both lacked the stream facts would compare equal, so their presence is checked
    // apart.
    EXPECT_EQ(classic.count("Audio:Bitrate"), 1u);
    EXPECT_EQ(classic.count("Audio:Framerate"), 1u);
    EXPECT_EQ(classic["Audio:Artist"], stringValue("Band"));
}

// Every hostile file the project has, through the whole pipeline: in the
// sanitizer build this runs under AddressSanitizer and UBSan.
TEST_F(TaggedFilesTest, HostileFilesThroughAllTagsAreHandledAndLeftUnchanged)
{
    std::vector<std::pair<std::string, std::string>> files = hostileFiles();

    std::vector<std::string> args = {"--all-tags", "-F"};
    std::map<std::string, std::string> before = addFiles(files, args);
    ToolResult result = stampel(args);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "");
    for (const auto& [name, content] : before)
        EXPECT_EQ(readFile(fDir.file(name)), content) << name;
    // Nothing but the one line for a file whose tags could not be read.
    std::istringstream lines(result.err);
    for (std::string line; std::getline(lines, line);) {
        const std::string opening = "could not read the tags of '";
        ASSERT_TRUE(line.starts_with(opening) && line.ends_with("'")) << line;
        // The name is what lies between the opening and the last quote. For 'Header - Name.mp3'
        // the line has 46 characters and the opening 28, which leaves 46 - 28 - 1 = 17. Only a
        // name from the list may stand there.
        EXPECT_EQ(before.count(line.substr(opening.size(), line.size() - opening.size() - 1)), 1u)
            << line;
    }

    // TagLib, like the classic reader, takes what there is of a frame that
    // the end of the file cuts.
    EXPECT_EQ(audioAttributes(fDir.file("Cut - Name.mp3")),
              attributesOf({.title = "Song", .artist = "Ba"}));
    EXPECT_EQ(audioAttributes(fDir.file("Cross - Name.mp3")),
              attributesOf({.title = "Song", .artist = "Cross"}));
    EXPECT_EQ(audioAttributes(fDir.file("Tiny - Name.mp3")),
              attributesOf({.title = "Name", .artist = "Tiny"}));
    // Four bytes of a tag header begin a tag that is not there.
    EXPECT_NE(result.err.find("could not read the tags of 'Header - Name.mp3'\n"),
              std::string::npos);
    EXPECT_EQ(audioAttributes(fDir.file("Header - Name.mp3")),
              attributesOf({.title = "Name", .artist = "Header"}));
}

// A tag that TagLib would recurse into or allocate for without bound
// costs its file the tag and one line, and the run goes on to the files
// behind it, with one job and with eight.
TEST_F(TaggedFilesTest, AllTagsRefusesOverloadingTagsAndGoesOn)
{
    for (const char* jobs : {"1", "8"}) {
        // -f makes the second round write its own attributes, even where those of the first are
        // still on a file. These five entries are what begin() + 5 below steps over.
        std::vector<std::string> args = {"--all-tags", "-m", "-f", "--jobs", jobs};
        std::map<std::string, std::string> before = addFiles(overloadingTagFiles(), args);
        std::string expectedErr;
        // Taken from args, not from the map, to have the order of the run, and before the ordinary
        // songs are appended, which give no message. With eight jobs the messages are expected in
        // the same order as with one.
        for (const std::string& name : std::vector<std::string>(args.begin() + 5, args.end()))
            expectedErr += "could not read the tags of '" + name + "'\n";
        for (int i = 0; i < 12; i++) {
            std::string name = "Song " + std::to_string(i) + ".mp3";
            addSong(name, id3v2Tag(4, values4("TIT2", {"Title " + std::to_string(i)})
                                          + values4("TPE1", {"Band"})));
            args.push_back(name);
        }

        ToolResult result = stampel(args);
        EXPECT_EQ(result.status, 0) << jobs;
        EXPECT_EQ(result.out, "") << jobs;
        EXPECT_EQ(result.err, expectedErr) << jobs;
        for (const auto& [name, content] : before) {
            EXPECT_EQ(readFile(fDir.file(name)), content) << name;
            size_t hyphen = name.find(" - ");
            // The names have the form "Artist - Title.mp3". The 7 is the three characters of " - "
            // and the four of ".mp3": in "Cut - Name.mp3", where " - " is at 3 and the length is
            // 14, 14 - 3 - 7 = 4 gives "Name".
            EXPECT_EQ(audioAttributes(fDir.file(name)),
                      attributesOf({.title = name.substr(hyphen + 3, name.size() - hyphen - 7),
                                    .artist = name.substr(0, hyphen)}))
                << name << ", jobs " << jobs;
        }
        for (int i = 0; i < 12; i++) {
            EXPECT_EQ(audioAttributes(fDir.file("Song " + std::to_string(i) + ".mp3")),
                      attributesOf({.title = "Title " + std::to_string(i), .artist = "Band"}))
                << i << ", jobs " << jobs;
        }
    }
}

// A cover's bytes are never read, wherever it stands among the frames.
TEST_F(TaggedFilesTest, AllTagsLeavesACoverUnread)
{
    if (!canTrace())
        GTEST_SKIP() << "strace cannot trace processes here";
    struct Cover {
        std::string path;
        size_t imageStart;
    };
    const std::string title = values4("TIT2", {"Song"});
    const std::string picture = id3v2Frame(4, "APIC", pictureBody(kCoverBytes));
    // What stands before the image inside a picture frame: the fields of the frame's body, which
    // are its size less the image, and the ten bytes of the frame's header.
    const size_t imageOffset = pictureBody(kCoverBytes).size() - kCoverBytes + 10;
    // Each start adds the ten bytes of the tag's header and, where a title frame comes first, its
    // size. The third file has frames on both sides of the cover.
    const Cover covers[] = {
        {addSong("first.mp3", id3v2Tag(4, picture + title, 1000)), 10 + imageOffset},
        {addSong("last.mp3", id3v2Tag(4, title + picture, 1000)), 10 + title.size() + imageOffset},
        {addSong("v23.mp3", id3v2Tag(3, text(3, "TIT2", "Song")
                                            + id3v2Frame(3, "APIC", pictureBody(kCoverBytes))
                                            + text(3, "TPE1", "Band"))),
         10 + text(3, "TIT2", "Song").size() + imageOffset},
    };
    std::string log = fDir.file("strace.log");
    ToolResult result = runTraced(log, STAMPEL_BINARY,
                                  {"--all-tags", "-m", "first.mp3", "last.mp3", "v23.mp3"},
                                  fDir.path(), environment());
    ASSERT_EQ(result.status, 0) << result.err;
    std::string trace = readFile(log);
    for (const Cover& cover : covers) {
        std::vector<FileRead> reads = fileReads(cover.path, trace);
        EXPECT_FALSE(reads.empty());
        for (const FileRead& read : reads) {
            ASSERT_GE(read.offset, 0) << read.line;
            // Two half-open ranges overlap when each starts before the other ends, so a read that
            // stops exactly at imageStart is fine. The casts keep a signed offset from being
            // compared with an unsigned sum.
            bool overlaps = read.offset < static_cast<long long>(cover.imageStart + kCoverBytes)
                && read.offset + read.result > static_cast<long long>(cover.imageStart);
            EXPECT_FALSE(overlaps) << cover.path << ": " << read.line;
        }
        // The title shows that the reader got past the cover rather than giving up at it: in
        // first.mp3 it lies behind the image.
        EXPECT_EQ(rawGetXattr(cover.path, kPrefix + "Audio:Title"), stringValue("Song"));
    }
}

// A tagger's tag before another one, or before padding: the stream
// analysis looks for the first frame behind them, and reads no byte of the
// first tag but those of its first read (which holds the tag's header).
TEST_F(TaggedFilesTest, TheStreamAnalysisReadsNoCoverOfATagBeforeAnother)
{
    if (!canTrace())
        GTEST_SKIP() << "strace cannot trace processes here";
    const std::string cover = id3v2Tag(4, id3v2Frame(4, "APIC", pictureBody(kCoverBytes)));
    const std::string second = id3v2Tag(3, frame3("TIT2", "Song"), 500);
    // The first frame lies behind a second tag in one file and behind 3000 zero bytes in the
    // other, so in neither does the audio start where the first tag ends.
    const std::string paths[] = {
        addSong("chained.mp3", cover + second),
        addSong("padded.mp3", cover + std::string(3000, '\0')),
    };
    std::string log = fDir.file("strace.log");
    ToolResult result = runTraced(log, STAMPEL_BINARY, {"-2", "chained.mp3", "padded.mp3"},
                                  fDir.path(), environment());
    ASSERT_EQ(result.status, 0) << result.err;
    std::string trace = readFile(log);
    for (const std::string& path : paths) {
        for (const FileRead& read : fileReads(path, trace)) {
            // A read from byte 0 to 4096 passes, since 4096 is not above 4096; one of 4096 bytes
            // at offset 4096 ends at 8192 and fails, as it starts inside the cover's tag. Reads
            // that start at the tag's end or later are not counted.
            bool inCover = read.offset < static_cast<long long>(cover.size())
                && read.offset + read.result > 4096;
            EXPECT_FALSE(inCover) << path << ": " << read.line;
        }
        // The bitrate is there only if the analysis found a frame behind the tags; an analysis
        // that read nothing would pass the loop above.
        EXPECT_EQ(rawGetXattr(path, kPrefix + "Audio:Bitrate"), stringValue("128 kbit")) << path;
    }
}
