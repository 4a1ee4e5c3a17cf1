// The ID3v1 reader, on trailers in memory and at the end of files.
#include "tags/id3v1.h"

#include <string>

#include <gtest/gtest.h>

#include "testing/audio_record.h"
#include "testing/id3_builders.h"
#include "testing/mpeg_frames.h"
#include "testing/open_file.h"
#include "testing/temp_dir.h"

namespace {

// The pointer borrows the string's own storage, so the string must outlive the call it is passed
// to; the length travels separately, which lets a test claim fewer bytes than the string holds.
const uint8_t* bytesOf(const std::string& text)
{
    return reinterpret_cast<const uint8_t*>(text.data());
}

// Each call starts from a fresh record, so a value in the result comes from this trailer or is a
// default. EXPECT_TRUE does not stop the test: after a refusal the caller's comparison still runs
// and reports its row as well.
RecordValues readTrailer(const std::string& trailer)
{
    audio_attrs attrs;
    EXPECT_TRUE(retrieveID3v1FromTrailer(bytesOf(trailer), trailer.size(), attrs));
    return valuesOf(attrs);
}

// `expected` is compared as a whole record, so a field that a row leaves out has to stay at its
// default.
struct TrailerCase {
    const char* what;
    ID3v1Fields fields;
    RecordValues expected;
};

}  // namespace

TEST(ID3v1, FieldsAreTrimmedConvertedAndStored)
{
    // 26 letters and 4 digits fill the 30 bytes of the title field, leaving no zero or space to
    // end it: the reader has to stop by length.
    const std::string full30 = "abcdefghijklmnopqrstuvwxyz0123";
    // The row "plain fields" is positional, and the two structs differ in order: the input has the
    // year before the comment and ends with track and genre, while the record has the comment
    // fourth and the year last. Its track of -1 asks for a trailer without one, read back as 0.
    const TrailerCase cases[] = {
        {"TAG and 125 zero bytes", {.genre = 0}, {.genre = "Blues"}},
        {"plain fields",
         {"Song", "Band", "Album", "1999", "Comment", -1, 17},
         {"Song", "Band", "Album", "Comment", "Rock", 0, 1999}},
        {"space padding",
         {.title = "Song", .artist = "Band", .year = "2001", .genre = 0, .fill = ' '},
         {.title = "Song", .artist = "Band", .genre = "Blues", .year = 2001}},
        {"leading spaces stay", {.title = "  Song", .genre = 0},
         {.title = "  Song", .genre = "Blues"}},
        {"a full field is read whole", {.title = full30, .genre = 0},
         {.title = full30, .genre = "Blues"}},
        {"Latin-1 becomes UTF-8", {.title = "\xE9", .genre = 0},
         {.title = "\xC3\xA9", .genre = "Blues"}},
        {"year after spaces", {.year = "  99", .genre = 0}, {.genre = "Blues", .year = 99}},
        {"year up to a non-digit", {.year = "19x5", .genre = 0}, {.genre = "Blues", .year = 19}},
        {"year of letters", {.year = "abcd", .genre = 0}, {.genre = "Blues", .year = 0}},
        {"negative year", {.year = "-123", .genre = 0}, {.genre = "Blues", .year = -123}},
    };
    for (const TrailerCase& test : cases)
        EXPECT_EQ(readTrailer(id3v1Trailer(test.fields)), test.expected) << test.what;
}

TEST(ID3v1, WhiteSpaceOnlyFieldsAreAbsent)
{
    // The fields mix a completely filled one with short ones, and spaces with tabs and line ends.
    // The result must be an absent value, which nullopt tells apart from an empty string.
    ID3v1Fields fields{.title = std::string(30, ' '), .artist = "\t\t", .comment = " \r\n "};
    RecordValues values = readTrailer(id3v1Trailer(fields));
    EXPECT_EQ(values.title, std::nullopt);
    EXPECT_EQ(values.artist, std::nullopt);
    EXPECT_EQ(values.comment, std::nullopt);
}

TEST(ID3v1, TrackComesFromTheID3v1_1Form)
{
    const std::string comment28(28, 'c');
    // A track needs a zero in byte 29 of the comment and its number in byte 30. The byte 200 reads
    // as 200 - 256 = -56. Tracks 9 and 32 are also a tab and a space, so trimming the comment must
    // not swallow them. In the last row byte 29 is a space, so the space in byte 30 is padding and
    // not track 32.
    const struct {
        const char* what;
        ID3v1Fields fields;
        std::optional<std::string> comment;
        int32_t track;
    } cases[] = {
        {"ID3v1.1", {.comment = comment28, .track = 7}, comment28, 7},
        {"the track byte is signed", {.comment = comment28, .track = 200}, comment28, -56},
        {"a track byte that is white space survives", {.comment = "short", .track = 9}, "short", 9},
        {"a track of 32 (a space)", {.comment = "short", .track = 32}, "short", 32},
        {"a full comment has no track", {.comment = std::string(30, 'x')}, std::string(30, 'x'), 0},
        {"trailing spaces up to byte 29 give track 0",
         {.comment = "abc", .fill = ' '}, "abc", 0},
    };
    for (const auto& test : cases) {
        RecordValues values = readTrailer(id3v1Trailer(test.fields));
        EXPECT_EQ(values.comment, test.comment) << test.what;
        EXPECT_EQ(values.track, test.track) << test.what;
    }
}

TEST(ID3v1, GenreByteNamesATableEntryOrOther)
{
    // Bytes 30 and 84 share one name, so a name does not lead back to a single byte. 110 and 111
    // stand on either side of the table's end; 12 is an entry that is itself called "Other".
    const std::pair<uint8_t, const char*> cases[] = {
        {0, "Blues"}, {12, "Other"}, {17, "Rock"}, {30, "Fusion"}, {84, "Fusion"},
        {109, "Porn Groove"}, {110, "Satire"}, {111, "Other"}, {200, "Other"}, {255, "Other"},
    };
    for (const auto& [byte, name] : cases)
        EXPECT_EQ(readTrailer(id3v1Trailer({.genre = byte})).genre, name) << int{byte};
}

TEST(ID3v1, OnlyA128ByteTrailerBeginningWithTAGCounts)
{
    audio_attrs attrs;
    // A value set beforehand shows that a refused trailer leaves the record as it was, rather than
    // clearing it.
    attrs.year = 1234;
    std::string lowerCase = id3v1Trailer({.title = "Song"});
    // Three bytes replace three, so the length stays 128 and the letter case alone causes the
    // refusal.
    lowerCase.replace(0, 3, "tag");
    std::string trailer = id3v1Trailer({.title = "Song"});
    EXPECT_FALSE(retrieveID3v1FromTrailer(bytesOf(lowerCase), lowerCase.size(), attrs));
    EXPECT_FALSE(retrieveID3v1FromTrailer(bytesOf(trailer), 127, attrs));
    EXPECT_FALSE(retrieveID3v1FromTrailer(bytesOf(trailer), 0, attrs));
    EXPECT_EQ(valuesOf(attrs), RecordValues{.year = 1234});
}

class ID3v1FileTest : public testing::Test {
protected:
    ID3v1FileTest()
        : fDir("id3v1")
    {
    }

    // Runs the reader on a new file holding `content`, opened afresh.
    bool readFile(const std::string& content, RecordValues* values = nullptr)
    {
        BFile file;
        EXPECT_TRUE(writeAndOpen(fDir.file("song.mp3"), content, &file));
        audio_attrs attrs;
        bool found = retrieveID3v1(file, attrs);
        // The record is handed out even when no trailer was found.
        if (values != nullptr)
            *values = valuesOf(attrs);
        return found;
    }

    TempDir fDir;
};

TEST_F(ID3v1FileTest, ReadsTheLast128BytesOfTheFile)
{
    RecordValues values;
    EXPECT_TRUE(readFile(mpegFrames(FrameSpec{}, 5) + id3v1Trailer({.title = "Song", .track = 3}),
                         &values));
    EXPECT_EQ(values.title, "Song");
    EXPECT_EQ(values.track, 3);
    // This file is exactly 128 bytes long, so the trailer starts at offset 0, the smallest file
    // that can hold one.
    EXPECT_TRUE(readFile(id3v1Trailer({.title = "Only"}), &values));
    EXPECT_EQ(values.title, "Only");
}

TEST_F(ID3v1FileTest, TrailerNotAtTheEndIsNotRead)
{
    // The extra byte moves the window by one: the last 128 bytes now begin with "AG".
    EXPECT_FALSE(readFile(id3v1Trailer({.title = "Song"}) + std::string(1, '\0')));
    EXPECT_FALSE(readFile(""));
}

TEST_F(ID3v1FileTest, FileShorterThan128BytesHasNoTrailer)
{
    // "TAG" at the start of a file of 127 bytes opens no trailer.
    std::string trailer = id3v1Trailer({.title = "Song"});
    EXPECT_FALSE(readFile(trailer.substr(0, 127)));
}
