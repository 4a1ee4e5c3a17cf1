// stampel-attr why, end to end: the source of each value of real files of
// every format, of files the classic run tagged, of values set by hand,
// by the name and by the folder layout, and of hostile names and values;
// the files it refuses, and that it changes nothing.
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "stampel-attr/tool_fixture.h"
#include "testing/format_audio.h"
#include "testing/id3_builders.h"
#include "testing/mpeg_frames.h"
#include "testing/raw_xattr.h"
#include "testing/test_library.h"

namespace {

// Cases write their files below fDir and name them to the tools by relative path. A typical case
// builds songs with addSong, tags them with stampel, may change values or tags afterwards, and
// then checks single lines of why's output through lineOf.
class WhyTest : public StampelAttrTest {
protected:
    // Writes an MPEG audio file `name` holding `tags` around a few frames,
    // typed audio/x-mpeg; returns its path.
    std::string addSong(const std::string& name, const std::string& tag = "",
                        const std::string& trailer = "")
    {
        std::string path = fDir.file(name);
        // Creates the folders of a name such as Can/Tago Mago/01 Paperhouse.mp3, which the folder
        // layout cases need.
        makeDirectories(path.substr(0, path.rfind('/')));
        // Called again for the same name, this replaces the tags and audio while the attributes
        // stay. SaysWhatTheNextSyncDoes relies on that to play a tagger that edits a file already
        // tagged by stampel.
        writeFile(path, tag + mpegFrames(FrameSpec{}, 20) + trailer);
        setStoredType(path);
        return path;
    }

    // The line of attribute `name` in the output of `why` on one file.
    static std::string lineOf(const std::string& out, const std::string& name)
    {
        // The tab after the name keeps a longer attribute name from matching. With several files
        // each line begins with the file, so callers then pass the file, a tab and the attribute
        // as the name.
        size_t start = out.find(name + "\t");
        // A match counts only at the start of the output or right after a newline; the test of
        // start comes first so that index -1 is not read.
        if (start == std::string::npos || (start > 0 && out[start - 1] != '\n'))
            return "";
        return out.substr(start, out.find('\n', start) - start);
    }
};

}  // namespace

TEST_F(WhyTest, EveryFormatNamesItsTagsAndItsStream)
{
    for (const FormatFile& format : taggedFormatFiles()) {
        writeFile(fDir.file(format.name), readFile(formatAudio(format.recipe)));
        setStoredType(fDir.file(format.name), format.type);
        // Tagging with --all-tags uses the same readers that why does, so each value should equal
        // what the tags give and no line may say kept.
        ASSERT_EQ(stampel({"--all-tags", format.name}).status, 0) << format.name;
        ToolResult why = attr({"why", format.name});
        EXPECT_EQ(why.status, 0) << format.name << why.err;
        EXPECT_EQ(why.out.find("kept"), std::string::npos) << format.name << why.out;
        // Ends with the tab before the source column, so the value is compared whole while the
        // source, which differs by format, is left open.
        std::string title = "Audio:Title\t" + *format.tags.title + "\t";
        EXPECT_EQ(lineOf(why.out, "Audio:Title").rfind(title, 0), 0u) << format.name << why.out;
        std::string bitrate = lineOf(why.out, "Audio:Bitrate");
        if (format.playable) {
            // The source is what follows the last tab. If the line is missing, rfind gives npos,
            // adding 1 wraps to 0, and the empty text fails the comparison instead of throwing.
            EXPECT_EQ(bitrate.substr(bitrate.rfind('\t') + 1), "stream")
                << format.name << why.out;
        }
    }
    ToolResult flac = attr({"why", "Bjork - Joga.flac"});
    EXPECT_EQ(lineOf(flac.out, "Audio:Artist"), "Audio:Artist\tBj\u00f6rk\tVorbis comment ARTIST");
    EXPECT_EQ(lineOf(flac.out, "Audio:Year"), "Audio:Year\t1997\tVorbis comment DATE");
    ToolResult mp4 = attr({"why", "Aac.m4a"});
    EXPECT_EQ(lineOf(mp4.out, "Audio:Title"), "Audio:Title\t\u00c4ac\tMP4 \u00a9nam");
    ToolResult wma = attr({"why", "Windows.wma"});
    EXPECT_EQ(lineOf(wma.out, "Audio:Artist"), "Audio:Artist\tWma Man\tASF Author");
}

TEST_F(WhyTest, EachKindOfSourceIsNamed)
{
    // The ID3v2.4 tag gives title and artist but no year or genre, so those two must come from the
    // ID3v1 trailer, whose own title loses to the newer tag's.
    const std::string v24 = id3v2Tag(4, id3v2Frame(4, "TIT2", textBody("New Title"))
                                            + id3v2Frame(4, "TPE1", textBody("Band")));
    const std::string trailer = id3v1Trailer({.title = "Old Title", .artist = "Band",
                                              .year = "1990", .genre = 17});
    addSong("tagged.mp3", v24, trailer);
    // This song and the next have no tags, so file name and folders are all that can give them a
    // title or artist.
    addSong("Some Band - Some Song.mp3");
    addSong("Can/Tago Mago/01 Paperhouse.mp3");
    ASSERT_EQ(stampel({"--all-tags", "-r", "."}).status, 0);
    // Set after the tagging run, so that these values differ from what the tool wrote. The tags
    // give another genre but no rating at all, which covers both endings of the kept text.
    ASSERT_EQ(attr({"set", "Audio:Genre", "Hand Picked", "tagged.mp3"}).status, 0);
    ASSERT_EQ(attr({"set", "Audio:Rating", "5", "tagged.mp3"}).status, 0);

    // A year of 0 is written even when no reader found one; its source is then empty, and why says
    // none (0 for unknown) instead of naming a tag.
    const struct {
        const char* file;
        const char* attribute;
        const char* line;
    } cases[] = {
        {"tagged.mp3", "Audio:Title", "Audio:Title\tNew Title\tID3v2.4 TIT2"},
        {"tagged.mp3", "Audio:Year", "Audio:Year\t1990\tID3v1 year"},
        {"tagged.mp3", "Audio:Length", "Audio:Length\t 0:01\tstream"},
        {"tagged.mp3", "Audio:Genre",
         "Audio:Genre\tHand Picked\tkept; its tags give: Rock (ID3v1 genre)"},
        {"tagged.mp3", "Audio:Rating", "Audio:Rating\t5\tkept; its tags give none"},
        {"Some Band - Some Song.mp3", "Audio:Artist",
         "Audio:Artist\tSome Band\tfile name (Artist - Title)"},
        {"Some Band - Some Song.mp3", "Audio:Year", "Audio:Year\t0\tnone (0 for unknown)"},
        {"Can/Tago Mago/01 Paperhouse.mp3", "Audio:Artist",
         "Audio:Artist\tCan\tfolder layout (Artist/Album/NN Title)"},
        {"Can/Tago Mago/01 Paperhouse.mp3", "Audio:Track",
         "Audio:Track\t1\tfolder layout (Artist/Album/NN Title)"},
    };
    // One file per run, so the lines carry no file column and start with the attribute.
    for (const auto& test : cases) {
        ToolResult why = attr({"why", test.file});
        EXPECT_EQ(why.status, 0) << test.file << why.err;
        EXPECT_EQ(lineOf(why.out, test.attribute), test.line) << test.file << "\n" << why.out;
    }
}

// The classic run refuses an ID3v2.4 tag and takes the trailer; its
// values stay the tool's own, which the next sync replaces with what
// --all-tags gives.
TEST_F(WhyTest, ClassicValuesAreTheToolsOwn)
{
    const std::string v24 = id3v2Tag(4, id3v2Frame(4, "TIT2", textBody("New Title")));
    addSong("classic.mp3", v24, id3v1Trailer({.title = "Old Title", .artist = "Band"}));
    addSong("v23.mp3", id3v2Tag(3, id3v2Frame(3, "TIT2", textBody("Title"))));
    // Without --all-tags this is the classic run, which takes Old Title from the trailer because
    // it refuses the ID3v2.4 tag.
    ASSERT_EQ(stampel({"classic.mp3", "v23.mp3"}).status, 0);
    ToolResult why = attr({"why", "classic.mp3", "v23.mp3"});
    EXPECT_EQ(why.status, 0);
    EXPECT_EQ(why.err, "");
    // The source in brackets appears when the record holds no written value for the attribute and
    // the classic reading has to show that the value is the tool's own.
    EXPECT_EQ(lineOf(why.out, "classic.mp3\tAudio:Title"),
              "classic.mp3\tAudio:Title\tOld Title\tstale (ID3v1 title, as the classic run "
              "reads it); the next sync writes: New Title (ID3v2.4 TIT2)");
    // The ID3v2.4 tag has no artist, so both ways of reading end at the trailer's Band and the
    // value is not stale.
    EXPECT_EQ(lineOf(why.out, "classic.mp3\tAudio:Artist"),
              "classic.mp3\tAudio:Artist\tBand\tID3v1 artist");
    EXPECT_EQ(lineOf(why.out, "v23.mp3\tAudio:Title"), "v23.mp3\tAudio:Title\tTitle\tID3v2.3 TIT2");
}

// The line of `attribute` of `file` in the output of sync -v, or "".
std::string syncLine(const std::string& out, const std::string& file, const std::string& attribute)
{
    // The quotes around the file and the colon after the attribute keep a name that is part of a
    // longer one from matching.
    size_t at = out.find("'" + file + "': " + attribute + ": ");
    if (at == std::string::npos)
        return "";
    return out.substr(at, out.find('\n', at) - at);
}

// why judges by sync's rule and its record of what it wrote: what the
// tags contradict is stale when the tool wrote it, kept when someone else
// did; and it is stale exactly where the next sync changes the value.
TEST_F(WhyTest, SaysWhatTheNextSyncDoes)
{
    // Holds a genre that the later tag lacks, so the Jazz written from it ends up with nothing in
    // the tags to replace it and is due for removal.
    const std::string before = id3v2Tag(3, id3v2Frame(3, "TIT2", textBody("Old Title"))
                                               + id3v2Frame(3, "TPE1", textBody("Band"))
                                               + id3v2Frame(3, "TCON", textBody("Jazz")));
    const std::string after = id3v2Tag(3, id3v2Frame(3, "TIT2", textBody("New Title"))
                                              + id3v2Frame(3, "TPE1", textBody("Band")));
    const std::string v24 = id3v2Tag(4, id3v2Frame(4, "TIT2", textBody("New Title")));
    addSong("edited.mp3", before);
    addSong("hand.mp3", before);
    addSong("damaged.mp3", before);
    addSong("classic.mp3", v24, id3v1Trailer({.title = "Old Title", .artist = "Band"}));
    ASSERT_EQ(stampel({"--all-tags", "edited.mp3", "hand.mp3", "damaged.mp3"}).status, 0);
    ASSERT_EQ(stampel({"classic.mp3"}).status, 0);
    // Only the title is changed by hand; the file's genre is still the tool's own and must turn
    // stale like that of edited.mp3.
    ASSERT_EQ(attr({"set", "Audio:Title", "Mine", "hand.mp3"}).status, 0);
    ASSERT_EQ(attr({"set", "Audio:Artist", "Me", "classic.mp3"}).status, 0);
    // A sync records the hand-set title as kept; then a tagger edits both.
    ASSERT_EQ(attr({"sync", "hand.mp3"}).status, 0);
    addSong("edited.mp3", after);
    addSong("hand.mp3", after);
    // A record cut short is no record: what the classic run gives decides.
    addSong("damaged.mp3", after);
    const std::string kRecord = "user.haiku.stampel:written";
    std::optional<std::string> record = rawGetXattr(fDir.file("damaged.mp3"), kRecord);
    ASSERT_TRUE(record.has_value());
    // Half a record does not parse, so why treats damaged.mp3 as having none. The classic reading
    // then decides: it gives New Title, the attribute holds Old Title, and with no proof that the
    // tool wrote it the value is kept. With its record whole it would be stale, as in edited.mp3.
    ASSERT_TRUE(
        rawSetXattr(fDir.file("damaged.mp3"), kRecord, record->substr(0, record->size() / 2)));

    // In classic.mp3 the title still equals what the classic run reads, so it is the tool's own
    // and stale; the artist Me differs from the classic Band and is kept as someone else's.
    const struct {
        const char* file;
        const char* attribute;
        const char* line;
    } cases[] = {
        {"edited.mp3", "Audio:Title",
         "Audio:Title\tOld Title\tstale; the next sync writes: New Title (ID3v2.3 TIT2)"},
        {"edited.mp3", "Audio:Genre",
         "Audio:Genre\tJazz\tstale; the next sync removes it: its tags give none"},
        {"edited.mp3", "Audio:Artist", "Audio:Artist\tBand\tID3v2.3 TPE1"},
        {"hand.mp3", "Audio:Title",
         "Audio:Title\tMine\tkept; its tags give: New Title (ID3v2.3 TIT2)"},
        {"hand.mp3", "Audio:Genre",
         "Audio:Genre\tJazz\tstale; the next sync removes it: its tags give none"},
        {"damaged.mp3", "Audio:Title",
         "Audio:Title\tOld Title\tkept; its tags give: New Title (ID3v2.3 TIT2)"},
        {"classic.mp3", "Audio:Title",
         "Audio:Title\tOld Title\tstale (ID3v1 title, as the classic run reads it); the next "
         "sync writes: New Title (ID3v2.4 TIT2)"},
        {"classic.mp3", "Audio:Artist",
         "Audio:Artist\tMe\tkept; its tags give: Band (ID3v1 artist)"},
    };
    for (const auto& test : cases)
        EXPECT_EQ(lineOf(attr({"why", test.file}).out, test.attribute), test.line) << test.file;
    const std::vector<std::string> files = {"edited.mp3", "hand.mp3", "damaged.mp3",
                                            "classic.mp3"};
    std::vector<std::string> dryRunArgs = {"sync", "-n"};
    dryRunArgs.insert(dryRunArgs.end(), files.begin(), files.end());
    // A dry run, so that the why runs below judge the same attributes and records that sync
    // judged.
    ToolResult dryRun = attr(dryRunArgs);
    for (const std::string& file : files) {
        std::istringstream lines(attr({"why", file}).out);
        for (std::string line; std::getline(lines, line);) {
            std::string attribute = line.substr(0, line.find('\t'));
            // An arrow in sync's line marks a change, a removal included. An attribute that sync
            // does not list gives an empty line, which counts as no change.
            bool changes = syncLine(dryRun.out, file, attribute).find(" -> ") != std::string::npos;
            // Checked both ways: a stale value that sync leaves alone fails, and so does a change
            // that why did not announce. The tab ties the word to the start of a column.
            EXPECT_EQ(line.find("\tstale") != std::string::npos, changes)
                << file << ": " << line << "\n" << dryRun.out;
        }
    }

    // Now the real sync. Afterwards nothing may be stale, the hand-set title must have outlived a
    // second sync, and the classic title must have given way to the ID3v2.4 one.
    ASSERT_EQ(attr({"sync", "edited.mp3", "hand.mp3", "classic.mp3"}).status, 0);
    ToolResult synced = attr({"why", "edited.mp3", "hand.mp3", "classic.mp3"});
    EXPECT_EQ(synced.out.find("stale"), std::string::npos) << synced.out;
    EXPECT_EQ(lineOf(synced.out, "hand.mp3\tAudio:Title"),
              "hand.mp3\tAudio:Title\tMine\tkept; its tags give: New Title (ID3v2.3 TIT2)");
    EXPECT_EQ(lineOf(synced.out, "classic.mp3\tAudio:Title"),
              "classic.mp3\tAudio:Title\tNew Title\tID3v2.4 TIT2");
}

TEST_F(WhyTest, HostileNamesAndValuesComeOutEscaped)
{
    // The name has a byte that is not UTF-8, an escape character and a tab. Printed raw, the tab
    // would add a column to the output.
    std::string name = "Bad\xff\x1b - Ti\ttle.mp3";
    addSong(name);
    ASSERT_EQ(stampel({"--all-tags", name}).status, 0);
    ASSERT_EQ(attr({"set", "Audio:Album", "\x1b[31mred\xc3", name}).status, 0);
    // The second file does not exist here. Naming two files brings in the file column, so the
    // hostile name is tested there as well as in the artist, and the missing one accounts for the
    // exit status 1 below.
    ToolResult why = attr({"why", name, "Can/Tago Mago/01 Paperhouse.mp3"});
    EXPECT_EQ(why.out.find('\x1b'), std::string::npos) << why.out;
    EXPECT_NE(why.out.find("Bad\\xff\\x1b - Ti\\ttle.mp3\tAudio:Artist\tBad\\xff\\x1b\tfile name "
                           "(Artist - Title)\n"),
              std::string::npos)
        << why.out;
    EXPECT_NE(why.out.find("\tAudio:Album\t\\x1b[31mred\\xc3\tkept; its tags give none\n"),
              std::string::npos)
        << why.out;
    EXPECT_EQ(why.status, 1);

    // No hostile file makes it crash or read outside the file.
    std::vector<std::string> args = {"why"};
    for (const auto& [file, bytes] : hostileFiles()) {
        std::string hostile = "hostile/" + file;
        makeDirectories(fDir.file("hostile"));
        writeFile(fDir.file(hostile), bytes);
        // Typed as audio whatever the bytes are, so that why gets past its type check and the
        // readers see them.
        setStoredType(fDir.file(hostile));
        args.push_back(hostile);
    }
    // The result is not checked, as the tool may well refuse some of these files.
    stampel({"--all-tags", "-r", "hostile"});
    ToolResult hostile = attr(args);
    // Either status will do, since a file may end up with no attribute to explain.
    EXPECT_TRUE(hostile.status == 0 || hostile.status == 1) << hostile.status << hostile.err;
}

TEST_F(WhyTest, FilesItCannotExplainAreNamedAndTheOthersExplained)
{
    // This is the one file that can be explained. Each of the others stops at a different point:
    // wrong type, no type, typed but never tagged, missing, and a directory.
    addSong("Band - Song.mp3");
    ASSERT_EQ(stampel({"Band - Song.mp3"}).status, 0);
    addFile("notes.txt");
    setStoredType(fDir.file("notes.txt"), "text/plain");
    addFile("untyped.mp3");
    addSong("untagged.mp3");
    makeDirectories(fDir.file("folder"));
    // The good song comes last, so its line in the output shows that the failures before it did
    // not end the run.
    ToolResult why = attr({"why", "notes.txt", "untyped.mp3", "untagged.mp3", "missing.mp3",
                           "folder", "Band - Song.mp3"});
    EXPECT_EQ(why.status, 1);
    // Problems go to the error output in the order of the arguments, one line each, apart from the
    // explanations.
    EXPECT_EQ(why.err,
              "stampel-attr: 'notes.txt' is not audio: its type is 'text/plain'\n"
              "stampel-attr: 'untyped.mp3' has no type (give it one with mimeset)\n"
              "stampel-attr: 'untagged.mp3' has no Audio: attribute\n"
              "stampel-attr: could not find 'missing.mp3': No such file or directory\n"
              "stampel-attr: 'folder' is a directory\n");
    EXPECT_NE(why.out.find("Band - Song.mp3\tAudio:Title\tSong\tfile name (Artist - Title)\n"),
              std::string::npos)
        << why.out;

    // Wrong usage, here no FILE or an unknown option, exits with 2, unlike the 1 for files that
    // could not be explained.
    EXPECT_EQ(attr({"why"}).status, 2);
    EXPECT_EQ(attr({"why", "--bogus", "Band - Song.mp3"}).status, 2);
}

TEST_F(WhyTest, ChangesNeitherAttributeNorIndex)
{
    addSong("Band - Song.mp3");
    addSong("Can/Tago Mago/01 Paperhouse.mp3");
    ASSERT_EQ(stampel({"-i"}).status, 0);
    ASSERT_EQ(stampel({"--all-tags", "-r", "."}).status, 0);
    ASSERT_EQ(attr({"set", "Audio:Artist", "Me", "Band - Song.mp3"}).status, 0);
    // A value changed behind the index's back: a run that reads it would
    // note it.
    rawSetXattr(fDir.file("Band - Song.mp3"), "user.haiku.Audio:Title", stringValue("Other"));
    std::string store = fDir.file(".data") + "/stampel/index.sqlite";
    // Both snapshots are taken after the raw change, while the index has not been told of the new
    // title. A why that reported what it reads would alter the rows and fail the last check.
    auto attributes = treeAttributes(fDir.path());
    auto rows = indexRowsBelow(store, fDir.path());
    // Without rows the comparison at the end would hold for two empty results and prove nothing.
    ASSERT_FALSE(rows.empty());

    ToolResult why = attr({"why", "Band - Song.mp3", "Can/Tago Mago/01 Paperhouse.mp3"});
    EXPECT_EQ(why.status, 0) << why.err;
    EXPECT_EQ(treeAttributes(fDir.path()), attributes);
    EXPECT_EQ(indexRowsBelow(store, fDir.path()), rows);
}

// The folders a walk's argument names are the user's choice of a tree,
// not a song's artist: a run on the artist's folder takes no layout, a run
// on the folder above it does, with any number of jobs.
TEST_F(WhyTest, TheFoldersOfTheWalksArgumentAreNoArtist)
{
    for (std::string jobs : {"1", "4"}) {
        // Each job count gets its own artist folder, so the second round starts on songs that have
        // no attributes yet.
        std::string artist = "Can " + jobs;
        std::string song = artist + "/Tago Mago/01 Paperhouse.mp3";
        addSong(song);
        addSong(artist + "/Tago Mago/02 Mushroom.mp3");
        // Below this argument lies just Tago Mago/01 Paperhouse.mp3, one folder short of
        // Artist/Album/NN Title. No layout applies, so the title is the whole leaf name with its
        // number, and no artist is written.
        ASSERT_EQ(stampel({"--all-tags", "--jobs", jobs, "-r", artist}).status, 0);
        EXPECT_EQ(rawGetXattr(fDir.file(song), "user.haiku.Audio:Title"),
                  stringValue("01 Paperhouse"))
            << jobs;
        EXPECT_EQ(rawGetXattr(fDir.file(song), "user.haiku.Audio:Artist"), std::nullopt) << jobs;
        // From the folder above, the path has all three parts. With -f this run must replace the
        // title 01 Paperhouse from the first run by Paperhouse and add the artist.
        ASSERT_EQ(stampel({"--all-tags", "-f", "--jobs", jobs, "-r", "."}).status, 0);
        EXPECT_EQ(rawGetXattr(fDir.file(song), "user.haiku.Audio:Artist"), stringValue(artist))
            << jobs;
        EXPECT_EQ(rawGetXattr(fDir.file(song), "user.haiku.Audio:Title"),
                  stringValue("Paperhouse"))
            << jobs;
        // The path given to why includes the artist's folder, so why finds the same layout as the
        // second run and names it as the source.
        EXPECT_EQ(lineOf(attr({"why", song}).out, "Audio:Album"),
                  "Audio:Album\tTago Mago\tfolder layout (Artist/Album/NN Title)");
    }
}
