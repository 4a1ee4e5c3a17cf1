// The sources that the readers note for each value they store: the tag
// kind, its version and the frame or field, the rule of the name, or the
// stream.
#include "tags/value_sources.h"

#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tags/retrieve.h"
#include "testing/ape_builders.h"
#include "testing/format_audio.h"
#include "testing/id3_builders.h"
#include "testing/mpeg_frames.h"
#include "testing/open_file.h"
#include "testing/temp_dir.h"

namespace {

// The sources of the fields a test looks at.
struct NotedSources {
    // The empty initialisers let a test write only the leading fields: NotedSources{"file name
    // (Title)"} also states that artist, year, track and length have no source.
    std::string title{};
    std::string artist{};
    std::string year{};
    std::string track{};
    std::string length{};

    // Compares the five fields, so a source noted for a field that a case leaves empty fails it
    // too.
    bool operator==(const NotedSources&) const = default;
};

// GoogleTest finds this through the argument's namespace and prints a failed comparison as one
// line, with the fields in the order of the struct.
std::ostream& operator<<(std::ostream& out, const NotedSources& sources)
{
    return out << "{" << sources.title << " | " << sources.artist << " | " << sources.year
               << " | " << sources.track << " | " << sources.length << "}";
}

NotedSources noted(const value_sources& sources)
{
    // Filled by position. All five are strings, so a changed order here or in the struct would
    // still compile and mix up the fields.
    return {sources.title, sources.artist, sources.year, sources.track, sources.length};
}

// Takes bytes to a file in fDir, opens it as a BFile, runs retrieveFromFile on it and keeps the
// noted sources; the values read are dropped.
class ValueSourcesTest : public testing::Test {
protected:
    ValueSourcesTest()
        : fDir("sources")
    {
    }

    // The sources noted while a record is filled from the file at `path`,
    // stored as `type`, read with `allTags` or by the classic readers.
    NotedSources sourcesOf(const std::string& path, const std::string& type, bool allTags,
                           bool stream = false)
    {
        BEntry entry(path.c_str());
        BFile file;
        // EXPECT and not ASSERT, because ASSERT can only be used in a function returning void.
        // After a failed open the retrieval below still runs.
        EXPECT_EQ(file.SetTo(&entry, B_READ_ONLY), B_OK) << path;
        retrieval_options options;
        options.allTags = allTags;
        // Off unless a test asks for it, which is why the tables expect an empty length source.
        options.useMediaKit = stream;
        audio_attrs attrs;
        value_sources sources;
        // The name matters, as its parts can become title and artist. For a path without a slash,
        // npos + 1 wraps to 0 and the whole path is the name.
        std::string name = path.substr(path.rfind('/') + 1);
        retrieveFromFile(name.c_str(), type.c_str(), file, attrs, options, name.c_str(),
                         &sources);
        return noted(sources);
    }

    NotedSources sourcesOfBytes(const std::string& name, const std::string& bytes, bool allTags)
    {
        // The table test passes the same name for every case, so each write has to replace the
        // file of the case before.
        writeFile(fDir.file(name), bytes);
        return sourcesOf(fDir.file(name), "audio/x-mpeg", allTags);
    }

    static std::string song(const std::string& tag, const std::string& trailer = "")
    {
        // An ID3v2 tag belongs at the start of the file and an ID3v1 tag in its last 128 bytes, so
        // `trailer` must end with the ID3v1 tag when it has one.
        return tag + mpegFrames(FrameSpec{}, 10) + trailer;
    }

    TempDir fDir;
};

// Frames of the ID3v2 tag of major version `major`, with the ids of that
// version: title, artist, year, track.
std::string id3v2Frames(uint8_t major, const char* title, const char* artist, const char* year,
                        const char* track)
{
    // The texts are the same for every version, since only the ids show up in the sources.
    return id3v2Frame(major, title, textBody("Title")) + id3v2Frame(major, artist, textBody("Artist"))
        + id3v2Frame(major, year, textBody("1999")) + id3v2Frame(major, track, textBody("3"));
}

}  // namespace

TEST_F(ValueSourcesTest, EachTagNamesItsVersionAndFrameOrField)
{
    const std::string trailer = id3v1Trailer({.title = "V1", .artist = "V1 Band", .year = "1980",
                                              .track = 4});
    const std::string v22 = id3v2Tag(2, id3v2Frames(2, "TT2", "TP1", "TYE", "TRK"));
    const std::string v23 = id3v2Tag(3, id3v2Frames(3, "TIT2", "TPE1", "TYER", "TRCK"));
    const std::string v24 = id3v2Tag(4, id3v2Frames(4, "TIT2", "TPE1", "TDRC", "TRCK"));
    // Leaves artist, year and track open, so that with the ID3v1 trailer behind it the sources of
    // one record come from two tags.
    const std::string titleOnly = id3v2Tag(3, id3v2Frame(3, "TIT2", textBody("Title")));
    // Has no year or track: those two come from ID3v1 in the last case, while title and artist,
    // which both tags hold, come from APEv2.
    const std::string ape = apev2Tag({{"Title", "Ape"}, {"Artist", "Ape Band"}});
    const NotedSources v1 = {"ID3v1 title", "ID3v1 artist", "ID3v1 year", "ID3v1 track", ""};
    const struct {
        const char* name;
        std::string bytes;
        bool allTags;
        NotedSources sources;
    } cases[] = {
        {"classic 2.2", song(v22), false,
         {"ID3v2.2 TT2", "ID3v2.2 TP1", "ID3v2.2 TYE", "ID3v2.2 TRK", ""}},
        {"classic 2.3", song(v23), false,
         {"ID3v2.3 TIT2", "ID3v2.3 TPE1", "ID3v2.3 TYER", "ID3v2.3 TRCK", ""}},
        {"classic ID3v1", song("", trailer), false, v1},
        {"all 2.2", song(v22), true,
         {"ID3v2.2 TT2", "ID3v2.2 TP1", "ID3v2.2 TYE", "ID3v2.2 TRK", ""}},
        {"all 2.3", song(v23), true,
         {"ID3v2.3 TIT2", "ID3v2.3 TPE1", "ID3v2.3 TYER", "ID3v2.3 TRCK", ""}},
        {"all 2.4", song(v24), true,
         {"ID3v2.4 TIT2", "ID3v2.4 TPE1", "ID3v2.4 TDRC", "ID3v2.4 TRCK", ""}},
        {"all ID3v1", song("", trailer), true, v1},
        {"field by field", song(titleOnly, trailer), true,
         {"ID3v2.3 TIT2", "ID3v1 artist", "ID3v1 year", "ID3v1 track", ""}},
        {"APEv2 before ID3v1", song("", ape + trailer), true,
         {"APEv2 Title", "APEv2 Artist", "ID3v1 year", "ID3v1 track", ""}},
    };
    // The file name alone would supply a title and an artist, so each case also shows that a tag's
    // value goes before the name's.
    for (const auto& test : cases)
        EXPECT_EQ(sourcesOfBytes("Band - Song.mp3", test.bytes, test.allTags), test.sources)
            << test.name;
}

TEST_F(ValueSourcesTest, TheNameAndTheStreamAreSourcesToo)
{
    const std::string titleOnly = id3v2Tag(3, id3v2Frame(3, "TIT2", textBody("Title")));
    // The parentheses keep the macro from splitting its arguments at the comma inside the braces.
    EXPECT_EQ(sourcesOfBytes("Band - Song.mp3", song(""), false),
              (NotedSources{"file name (Artist - Title)", "file name (Artist - Title)"}));
    // Without " - " in the name there is no artist part, and the rule named is the one for a title
    // alone.
    EXPECT_EQ(sourcesOfBytes("Song.mp3", song(""), true), (NotedSources{"file name (Title)"}));
    // The tag supplies the title and the name only the artist, yet the source still gives the
    // whole pattern that the name matched.
    EXPECT_EQ(sourcesOfBytes("Band - Song.mp3", song(titleOnly), true),
              (NotedSources{"ID3v2.3 TIT2", "file name (Artist - Title)"}));

    // Written here and not through sourcesOfBytes, which has no way to turn the stream on.
    writeFile(fDir.file("streamed.mp3"), song(""));
    EXPECT_EQ(sourcesOf(fDir.file("streamed.mp3"), "audio/x-mpeg", false, true).length,
              "stream");
}

// The artist and title of every format's real file, as its tagger wrote
// them, and the length from the format's own headers.
TEST(FormatSources, EveryFormatNamesItsTagKindAndKeys)
{
    const struct {
        const char* recipe;
        const char* title;
        const char* artist;
    } expected[] = {
        {"flac", "Vorbis comment TITLE", "Vorbis comment ARTIST"},
        {"vorbis", "Vorbis comment TITLE", "Vorbis comment ARTIST"},
        {"opus", "Vorbis comment TITLE", "Vorbis comment ARTIST"},
        {"speex", "Vorbis comment TITLE", "Vorbis comment AUTHOR"},
        {"oggflac", "Vorbis comment TITLE", "Vorbis comment ARTIST"},
        {"wavpack", "APEv2 Title", "APEv2 Artist"},
        {"musepack", "APEv2 Title", "APEv2 Artist"},
        {"ape", "APEv2 Title", "APEv2 Artist"},
        {"aac", "MP4 \u00a9nam", "MP4 \u00a9ART"},
        {"alac", "MP4 \u00a9nam", "MP4 \u00a9ART"},
        {"wma", "ASF Title", "ASF Author"},
        {"wavinfo", "RIFF INFO INAM", "RIFF INFO IART"},
        {"wavid3", "ID3v2.4 TIT2", "ID3v2.4 TPE1"},
        {"aiff", "ID3v2.4 TIT2", "ID3v2.4 TPE1"},
    };
    // The recipes that were matched with a row. Without it, a row whose format is absent from the
    // set would pass unnoticed.
    std::set<std::string> read;
    for (const FormatFile& format : taggedFormatFiles()) {
        for (const auto& row : expected) {
            // A format without a row is passed over, and formats sharing a recipe are each checked
            // against the same row.
            if (format.recipe != row.recipe)
                continue;
            read.insert(row.recipe);
            BEntry entry(formatAudio(format.recipe).c_str());
            BFile file;
            // Ends the whole test on a failed open, so neither the remaining formats nor the final
            // loop over the rows are reached.
            ASSERT_EQ(file.SetTo(&entry, B_READ_ONLY), B_OK);
            retrieval_options options;
            options.allTags = true;
            audio_attrs attrs;
            // Made anew for each format, so no source noted for one file can satisfy the check of
            // the next.
            value_sources sources;
            retrieveFromFile(format.name.c_str(), format.type.c_str(), file, attrs, options,
                             format.name.c_str(), &sources);
            EXPECT_EQ(sources.title, row.title) << format.name;
            EXPECT_EQ(sources.artist, row.artist) << format.name;
            // A format that is not playable is compared with itself, which leaves its length
            // source open; a playable one must name the stream.
            EXPECT_EQ(sources.length, format.playable ? "stream" : sources.length)
                << format.name;
        }
    }
    for (const auto& row : expected)
        EXPECT_TRUE(read.count(row.recipe)) << row.recipe << " is not in the format set";
}
