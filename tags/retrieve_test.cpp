// The order of the sources of a record, and the file-name fallback.
#include "tags/retrieve.h"

#include <string>

#include <gtest/gtest.h>

#include "testing/audio_record.h"
#include "testing/id3_builders.h"
#include "testing/mpeg_frames.h"
#include "testing/open_file.h"
#include "testing/temp_dir.h"

namespace {

// A file name with the record before and after the rule. `after` is the whole record, so a field
// that the rule should leave alone is checked too.
struct FallbackCase {
    const char* name;
    RecordValues before;
    RecordValues after;
};

// Carries over only title and artist from `before`, the two fields the rule looks at; anything
// else set there would be lost.
RecordValues afterFallback(const std::string& name, const RecordValues& before)
{
    audio_attrs attrs;
    attrs.title = before.title;
    attrs.artist = before.artist;
    applyFileNameFallback(name.c_str(), attrs);
    return valuesOf(attrs);
}

}  // namespace

TEST(FileNameFallback, SplitsAtTheFirstHyphenAndCutsTheExtension)
{
    // An absent field and an empty one differ: "-Song.mp3" stores an empty artist, "Song.mp3"
    // none. In "Band_-_Song.MP3" the underscores become spaces first, so the artist's end and the
    // title's start are trimmed like typed spaces. ".mpeg" stays because the last four bytes,
    // "mpeg", do not begin with ".mp". "Some-Thing.mp3" is split even with an artist present, and
    // its "Some" is dropped.
    const FallbackCase cases[] = {
        {"Band - Song.mp3", {}, {.title = "Song", .artist = "Band"}},
        {"Band_-_Song.MP3", {}, {.title = "Song", .artist = "Band"}},
        {"Song.mp3", {}, {.title = "Song"}},
        {"-Song.mp3", {}, {.title = "Song", .artist = ""}},
        {"Band - Live - Song.mp3", {}, {.title = "Live - Song", .artist = "Band"}},
        {"  Band - Song.mp3", {}, {.title = "Song", .artist = "  Band"}},
        {"Band - Song .mp3", {}, {.title = "Song ", .artist = "Band"}},
        {"Band - Song.mpeg", {}, {.title = "Song.mpeg", .artist = "Band"}},
        {"Band - Song.mpg", {}, {.title = "Song", .artist = "Band"}},
        {"Band - Song.MpA", {}, {.title = "Song", .artist = "Band"}},
        {"Band - Song.ogg", {}, {.title = "Song.ogg", .artist = "Band"}},
        {"Band - .mp3", {}, {.title = "", .artist = "Band"}},
        {".mp3", {}, {.title = ""}},
        {"ab", {}, {.title = "ab"}},
        {"Band\t -Song.mp3", {}, {.title = "Song", .artist = "Band\t"}},
        {"   -   ", {}, {.title = "", .artist = ""}},
        {"Caf\xC3\xA9 - Na\xC3\xAFve.mp3", {}, {.title = "Na\xC3\xAFve", .artist = "Caf\xC3\xA9"}},
        {"Band - Song.mp3", {.title = "Tagged"}, {.title = "Tagged", .artist = "Band"}},
        {"Some-Thing.mp3", {.artist = "Tagged"}, {.title = "Thing", .artist = "Tagged"}},
        {"Song.mp3", {.artist = "Tagged"}, {.title = "Song", .artist = "Tagged"}},
        {"Song.mp3", {.title = "Tagged"}, {.title = "Tagged"}},
    };
    for (const FallbackCase& test : cases)
        EXPECT_EQ(afterFallback(test.name, test.before), test.after) << test.name;
}

TEST(FileNameFallback, NameLongerThanThePlatformAllowsIsCut)
{
    // The rule copies the name into a buffer that holds 255 bytes and the closing zero. The cut
    // takes the ".mp3" with it, so all 255 letters remain as the title.
    std::string name = std::string(300, 'a') + ".mp3";
    EXPECT_EQ(afterFallback(name, {}), RecordValues{.title = std::string(255, 'a')});
}

// Runs the whole retrieval on a real file, without a path or sources, so the folder layout has no
// part in these tests. Options are set in fOptions before retrieve() is called; the messages of
// that call are in fErr afterwards.
class RetrieveTest : public testing::Test {
protected:
    RetrieveTest()
        : fDir("retrieve")
    {
    }

    // Fills a record from a new file `name` holding `content`, capturing
    // standard error into fErr.
    RecordValues retrieve(const std::string& name, const std::string& content)
    {
        BFile file;
        EXPECT_TRUE(writeAndOpen(fDir.file(name), content, &file));
        audio_attrs attrs;
        // Capturing starts after the file is written and must be ended below before another call
        // can start it again.
        testing::internal::CaptureStderr();
        // The type has no effect here while allTags is off, since it is used only to choose a
        // format reader.
        retrieveFromFile(name.c_str(), "audio/x-mpeg", file, attrs, fOptions);
        fErr = testing::internal::GetCapturedStderr();
        return valuesOf(attrs);
    }

    // The ID3v2 tag belongs at the start of the file and the ID3v1 trailer in its last bytes, with
    // audio between them. An empty string leaves either one out.
    static std::string song(const std::string& tag, const std::string& trailer)
    {
        return tag + mpegFrames(FrameSpec{}, 10) + trailer;
    }

    retrieval_options fOptions;
    TempDir fDir;
    // Overwritten by each retrieve(), so a test that reads two files must check it between them.
    std::string fErr;
    const std::string fTrailer = id3v1Trailer({.title = "V1 Title", .artist = "V1 Band",
                                               .album = "V1 Album", .year = "1980",
                                               .comment = "V1 Comment", .track = 4, .genre = 17});
    // What fTrailer must read as: genre number 17 becomes "Rock" and the year's text a number.
    // Keep the two in step.
    const RecordValues fTrailerValues = {.title = "V1 Title", .artist = "V1 Band",
                                         .album = "V1 Album", .comment = "V1 Comment",
                                         .genre = "Rock", .track = 4, .year = 1980};
};

// The tag has no album, so an album in the result would show the trailer leaking in. Title and
// artist are both tagged, so the name "Name - Other" must not show either.
TEST_F(RetrieveTest, ID3v2TagComesFirstAndKeepsTheTrailerOut)
{
    std::string tag = id3v2Tag(3, id3v2Frame(3, "TIT2", textBody("V2 Title"))
                                      + id3v2Frame(3, "TPE1", textBody("V2 Band")));
    EXPECT_EQ(retrieve("Name - Other.mp3", song(tag, fTrailer)),
              (RecordValues{.title = "V2 Title", .artist = "V2 Band"}));
}

TEST_F(RetrieveTest, ID3v2TagThatStoredNothingStillKeepsTheTrailerOut)
{
    // An empty tag with padding, a title without text, and a frame that gives no field. The reader
    // takes all three, which alone rules the trailer out; title and artist then come from the
    // name.
    const std::string tags[] = {
        id3v2Tag(3, "", 50),
        id3v2Tag(3, id3v2Frame(3, "TIT2", textBody("", 1))),
        id3v2Tag(3, id3v2Frame(3, "TXXX", textBody(std::string(2000, 'x')))),
    };
    for (const std::string& tag : tags)
        EXPECT_EQ(retrieve("Band - Song.mp3", song(tag, fTrailer)),
                  (RecordValues{.title = "Song", .artist = "Band"}));

    // A tag that stores one field lets the name fill title and artist, yet the trailer's year,
    // genre and comment stay out.
    std::string albumOnly = id3v2Tag(3, id3v2Frame(3, "TALB", textBody("Album")));
    EXPECT_EQ(retrieve("Band - Song.mp3", song(albumOnly, fTrailer)),
              (RecordValues{.title = "Song", .artist = "Band", .album = "Album"}));
}

// A refusal, unlike an empty tag, makes retrieveID3v2 return false, and that opens the way to the
// trailer. One tag is refused for its version, the other for its size of 9000, each with its own
// message.
TEST_F(RetrieveTest, RefusedID3v2TagFallsBackOnTheTrailer)
{
    std::string frames = id3v2Frame(3, "TIT2", textBody("V2 Title"));
    EXPECT_EQ(retrieve("a.mp3", song(id3v2Tag(4, frames), fTrailer)), fTrailerValues);
    EXPECT_EQ(fErr, "Unknown ID3v2 version 4\n");
    EXPECT_EQ(retrieve("b.mp3", song(id3v2Header(3, 9000) + frames, fTrailer)), fTrailerValues);
    EXPECT_EQ(fErr, "ID3 buffer too small (size = 9000)... (lazy programmer)\n");
}

// The option is tested before the ID3v2 reader is called, so that reader prints nothing. In the
// second file, without a trailer, the title comes from the name although the tag holds one.
TEST_F(RetrieveTest, NoID3v2OptionReadsOnlyTheTrailer)
{
    fOptions.noID3v2 = true;
    std::string tag = id3v2Tag(3, id3v2Frame(3, "TIT2", textBody("V2 Title"))
                                      + id3v2Frame(3, "TALB", textBody("V2 Album")));
    EXPECT_EQ(retrieve("a.mp3", song(tag, fTrailer)), fTrailerValues);
    EXPECT_EQ(retrieve("Band - Song.mp3", song(tag, "")),
              (RecordValues{.title = "Song", .artist = "Band"}));
    EXPECT_EQ(fErr, "");
}

// The trailer's title stands and only the artist is taken from the name. Genre 255 still gives
// "Other", while a file without any tag gets no genre at all.
TEST_F(RetrieveTest, NameFillsOnlyWhatTheTrailerLeftMissing)
{
    std::string trailer = id3v1Trailer({.title = "Tagged", .genre = 255});
    EXPECT_EQ(retrieve("Band - Song.mp3", song("", trailer)),
              (RecordValues{.title = "Tagged", .artist = "Band", .genre = "Other"}));
    EXPECT_EQ(retrieve("Band - Song.mp3", song("", "")),
              (RecordValues{.title = "Song", .artist = "Band"}));
}
