/*
 * Runs readAllTags over small songs built in memory and compares what it stores with the values
 * expected. The helpers build frames, wrap them in a tag, put some audio and perhaps a trailer
 * behind it and read the result through a TagStream over those bytes. Most tests are tables whose
 * rows pass through valuesOfTag, which also expects the tag to be readable; the precedence,
 * trailer and damage tests call readTags to look at whole files. An absent text is std::nullopt,
 * an absent year or track 0.
 */
#include "tags/taglib_reader.h"

#include <climits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "testing/ape_builders.h"
#include "testing/audio_record.h"
#include "testing/id3_builders.h"
#include "testing/mpeg_frames.h"

namespace {

struct TagsRead {
    RecordValues values;
    bool readable;
};

// Reads `bytes` as a whole file with no unread ranges. The source only points into `bytes`, which
// therefore has to live until readAllTags returns.
TagsRead readTags(const std::string& bytes, const retrieval_options& options = {})
{
    TagStream stream(memorySource(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
    audio_attrs attrs;
    bool readable = readAllTags(stream, {}, attrs, options);
    return {valuesOf(attrs), readable};
}

// A file of `tag`, some audio and `trailer`.
std::string song(const std::string& tag, const std::string& trailer = "")
{
    return tag + mpegFrames(FrameSpec{}, 4) + trailer;
}

// Several `values` become one frame with several texts, which is how the tests reach the joining
// with " / ".
std::string frame4(const std::string& id, const std::vector<std::string>& values,
                   TextEncoding encoding = TextEncoding::Utf8)
{
    return id3v2Frame(4, id, textBody(values, encoding));
}

std::string frame3(const std::string& id, const std::string& text)
{
    return id3v2Frame(3, id, textBody(text));
}

// Expects the tag to be readable as well, so a row whose tag should be refused cannot go through
// here; the damage test calls readTags itself.
RecordValues valuesOfTag(const std::string& tag)
{
    TagsRead read = readTags(song(tag));
    EXPECT_TRUE(read.readable);
    return read.values;
}

// A `title` of std::nullopt means that no title may be stored, which is not the same as an empty
// one.
struct TitleCase {
    const char* what;
    std::string frames;
    std::optional<std::string> title;
};

std::string repeated(const std::string& text, size_t count)
{
    std::string out;
    for (size_t i = 0; i < count; i++)
        out += text;
    return out;
}

}  // namespace

// The limit is 255 bytes, not characters. 150 two-byte characters are 300 bytes, of which 127
// whole ones (254 bytes) fit; of the four-byte ones 63 fit (252 bytes).
TEST(TagLibReader, TextsAreValidTrimmedAndCutOnACharacter)
{
    const std::string e = "\xC3\xA9";
    const std::string note = "\xF0\x9F\x8E\xB5";
    // In "cut, then trimmed" the text has 253 + 1 + 2 = 256 bytes. The cut at 255 would split the
    // last character, so it falls back to 254, and the space now at the end is trimmed, which
    // leaves 253. The surrogate rows give their lengths because the bytes hold NULs, and their
    // literals are split so that a following A or B is not taken as a hex digit. Each unpaired
    // surrogate becomes U+FFFD, and the text around it is kept.
    const TitleCase cases[] = {
        {"300 bytes of ASCII", frame4("TIT2", {std::string(300, 'a')}), std::string(255, 'a')},
        {"150 two-byte characters", frame4("TIT2", {repeated(e, 150)}), repeated(e, 127)},
        {"70 four-byte characters", frame4("TIT2", {repeated(note, 70)}), repeated(note, 63)},
        {"cut, then trimmed", frame4("TIT2", {std::string(253, 'a') + " " + e}),
         std::string(253, 'a')},
        {"trailing white space", frame4("TIT2", {" Song \t\r\n"}), " Song"},
        {"a no-break space is no white space", frame4("TIT2", {"Song\xC2\xA0"}), "Song\xC2\xA0"},
        {"white space only", frame4("TIT2", {" \t "}), std::nullopt},
        {"empty", frame4("TIT2", {""}), std::nullopt},
        {"several values", frame4("TIT2", {"A", "B", "C"}), "A / B / C"},
        {"empty values dropped", frame4("TIT2", {"A ", "", " ", "B"}), "A / B"},
        {"an unpaired high surrogate",
         id3v2Frame(4, "TIT2", std::string("\x01\xFF\xFE" "A\0\x00\xD8" "B\0", 9)),
         "A\xEF\xBF\xBD" "B"},
        {"an unpaired low surrogate",
         id3v2Frame(4, "TIT2", std::string("\x01\xFF\xFE\x00\xDC" "B\0", 7)), "\xEF\xBF\xBD" "B"},
        {"a surrogate pair", frame4("TIT2", {note}, TextEncoding::Utf16), note},
        // TagLib gives nothing for a UTF-8 frame that is not UTF-8.
        {"broken UTF-8", frame4("TIT2", {"a\xFF" "b"}), std::nullopt},
    };
    // `what` is printed on a failure, since the titles alone would not tell the rows apart.
    for (const TitleCase& test : cases)
        EXPECT_EQ(valuesOfTag(id3v2Tag(4, test.frames)).title, test.title) << test.what;
}

// Numbers name their genres in today's list of 192, not in the classic
// table of 111 with its abbreviations.
TEST(TagLibReader, GenreReferencesAndNumbersAreResolved)
{
    struct GenreCase {
        uint8_t major;
        std::string frames;
        std::optional<std::string> genre;
    };
    // Numbers at the edges of the list differ by form: a bare 192 or 254 is "Other", 255 is no
    // genre, and 256 is no longer a genre number and stays as text. The row with "17" and "Rock"
    // shows that a name is stored once when a number and a text resolve to the same genre.
    const GenreCase cases[] = {
        {3, frame3("TCON", "(17)"), "Rock"},
        {3, frame3("TCON", "17"), "Rock"},
        {3, frame3("TCON", "(17)Rock"), "Rock"},
        {3, frame3("TCON", "(17)(18)Eurodisco"), "Rock / Techno / Eurodisco"},
        {3, frame3("TCON", "(RX)"), "Remix"},
        {3, frame3("TCON", "(CR)"), "Cover"},
        {3, frame3("TCON", "Eurodisco"), "Eurodisco"},
        {3, frame3("TCON", "(29)"), "Jazz-Funk"},
        {3, frame3("TCON", "(84)"), "Fast Fusion"},
        {3, frame3("TCON", "(92)"), "Progressive Rock"},
        {3, frame3("TCON", "(110)"), "Satire"},
        {3, frame3("TCON", "(111)"), "Slow Jam"},
        {3, frame3("TCON", "(131)"), "Indie"},
        {3, frame3("TCON", "(191)"), "Psybient"},
        {3, frame3("TCON", "192"), "Other"},
        // TagLib drops a reference to a number it has no name for.
        {3, frame3("TCON", "(192)"), std::nullopt},
        {3, frame3("TCON", "254"), "Other"},
        {3, frame3("TCON", "255"), std::nullopt},
        {3, frame3("TCON", "(255)Pop"), "Pop"},
        {3, frame3("TCON", "256"), "256"},
        {4, frame4("TCON", {"Rock", "Pop"}), "Rock / Pop"},
        {4, frame4("TCON", {"17", "Pop"}), "Rock / Pop"},
        {4, frame4("TCON", {"17", "Rock"}), "Rock"},
        {4, frame4("TCON", {"RX", "CR"}), "Remix / Cover"},
        {4, frame4("TCON", {"131", "Indie Pop"}), "Indie / Indie Pop"},
    };
    // The rows have no description, so the expected genre identifies the one that failed.
    for (const GenreCase& test : cases)
        EXPECT_EQ(valuesOfTag(id3v2Tag(test.major, test.frames)).genre, test.genre)
            << test.genre.value_or("(none)");
}

TEST(TagLibReader, YearIsTheFirstFourDigitsAndTrackTheNumberBeforeTheSlash)
{
    struct NumberCase {
        std::string frames;
        int32_t year;
        int32_t track;
    };
    // "99" has too few digits for a year and "20x1" is broken by a letter, so both give 0, as does
    // a track with no number before the slash. The last track is larger than an int32_t can hold
    // and is clamped to INT32_MAX instead of wrapping.
    const NumberCase cases[] = {
        {frame4("TDRC", {"2001-05-03"}) + frame4("TRCK", {"07/12"}), 2001, 7},
        {frame4("TDRC", {"1999"}) + frame4("TRCK", {"12"}), 1999, 12},
        {frame4("TDRC", {"99"}) + frame4("TRCK", {"/12"}), 0, 0},
        {frame4("TDRC", {"20x1"}) + frame4("TRCK", {"x"}), 0, 0},
        {frame4("TRCK", {"99999999999"}), 0, INT32_MAX},
    };
    for (const NumberCase& test : cases) {
        RecordValues values = valuesOfTag(id3v2Tag(4, test.frames));
        EXPECT_EQ(values.year, test.year);
        EXPECT_EQ(values.track, test.track);
    }
    // ID3v2.3 keeps the year in TYER, ID3v2.2 in TYE.
    EXPECT_EQ(valuesOfTag(id3v2Tag(3, frame3("TYER", "1987"))).year, 1987);
    EXPECT_EQ(valuesOfTag(id3v2Tag(2, id3v2Frame(2, "TYE", textBody("1986")))).year, 1986);
}

TEST(TagLibReader, CommentIsTheFirstWithoutDescriptionElseTheFirst)
{
    // An empty `description` is the case that the reader prefers.
    auto comment = [](const std::string& description, const std::string& text) {
        return id3v2Frame(3, "COMM", commentBody(description, text));
    };
    // The first frame has a description and is passed over although it comes first; of the two
    // without one, the earlier wins.
    EXPECT_EQ(valuesOfTag(id3v2Tag(3, comment("iTunNORM", " 0000") + comment("", "Real")
                                          + comment("", "Later")))
                  .comment,
              "Real");
    // With a description on both frames there is nothing to prefer, and the order in the tag
    // decides.
    EXPECT_EQ(valuesOfTag(id3v2Tag(3, comment("first", "One") + comment("second", "Two"))).comment,
              "One");
    EXPECT_EQ(valuesOfTag(id3v2Tag(3, id3v2Frame(3, "COMM", commentBody("", "Caf\xC3\xA9",
                                                                       TextEncoding::Utf16))))
                  .comment,
              "Caf\xC3\xA9");
}

TEST(TagLibReader, EachFieldComesFromTheFirstTagThatHasIt)
{
    // The three tags overlap on purpose. The title is in all of them, the artist and year in the
    // last two, and the album, comment and track in the trailer alone. The empty TCON must not
    // count as having a genre, so 17 from the trailer is used.
    std::string file =
        song(id3v2Tag(4, frame4("TIT2", {"V2 Title"}) + frame4("TCON", {""})),
             apev2Tag({{"Artist", "APE Artist"}, {"Title", "APE Title"}, {"Year", "2005"}})
                 + id3v1Trailer({.title = "V1 Title", .artist = "V1 Artist", .album = "V1 Album",
                                 .year = "1984", .comment = "V1 Comment", .track = 9,
                                 .genre = 17}));
    TagsRead read = readTags(file);
    EXPECT_TRUE(read.readable);
    // Comparing the whole record also catches a field taken from the wrong tag.
    EXPECT_EQ(read.values, (RecordValues{.title = "V2 Title", .artist = "APE Artist",
                                         .album = "V1 Album", .comment = "V1 Comment",
                                         .genre = "Rock", .track = 9, .year = 2005}));

    // Without the ID3v2 tag the title moves on to the next tag in order, APEv2, not to the
    // trailer.
    EXPECT_EQ(readTags(file, {.noID3v2 = true}).values.title, "APE Title");
}

TEST(TagLibReader, TrailerGenresAreTodaysAnd255IsNoGenre)
{
    // The whole record is compared, so a genre stored for 255 would fail here.
    EXPECT_EQ(readTags(song("", id3v1Trailer({.title = "Song", .genre = 255}))).values,
              (RecordValues{.title = "Song"}));
    // Track 200 does not fit a signed char, so it shows that the byte is taken as unsigned.
    EXPECT_EQ(readTags(song("", id3v1Trailer({.track = 200, .genre = 111}))).values,
              (RecordValues{.genre = "Slow Jam", .track = 200}));
    EXPECT_EQ(readTags(song("", id3v1Trailer({.genre = 131}))).values.genre, "Indie");
    // 200 is past the last named genre, 191, yet it is not 255, so a genre is still stored.
    EXPECT_EQ(readTags(song("", id3v1Trailer({.genre = 200}))).values.genre, "Other");
}

TEST(TagLibReader, TagsThatTagLibCannotReadAreReported)
{
    const std::string title = frame3("TIT2", "Song");
    // This title differs from the one in the ID3v2 frames, so the title read tells which tag it
    // came from.
    const std::string trailer = id3v1Trailer({.title = "Trailer", .genre = 255});
    struct DamageCase {
        const char* what;
        std::string file;
        bool readable;
        std::optional<std::string> title;
    };
    // `readable` and `title` are independent: a damaged ID3v2 or APEv2 tag makes the result false,
    // while the trailer's title is stored all the same. A tag that is empty or all padding is no
    // damage, nor is one that ends early after a frame that could be read. The APE row overwrites
    // five bytes with five, so the tag keeps its length and only its items are spoilt.
    const DamageCase cases[] = {
        {"no tag at all", song(""), true, std::nullopt},
        {"an empty tag, all padding", song(id3v2Tag(3, "", 100), trailer), true, "Trailer"},
        {"a tag of size 0", song(id3v2Header(3, 0), trailer), true, "Trailer"},
        {"a size that is not synchsafe",
         song(id3v2HeaderWithSizeBytes(3, {0, 0, 0x80, 0}) + title, trailer), false, "Trailer"},
        {"frames of garbage", song(id3v2Tag(3, std::string(200, '\xEE')), trailer), false,
         "Trailer"},
        // TagLib 1.13 takes the ID3v2.3 extended header's size for the
        // whole of it and reads no frame behind it.
        {"an ID3v2.3 extended header",
         song(id3v2TagWithBody(3, kExtendedHeader, id3v2ExtendedHeader(3) + title
                                                       + std::string(64, '\0')),
              trailer),
         false, "Trailer"},
        {"an ID3v2.4 extended header",
         song(id3v2TagWithBody(4, kExtendedHeader, id3v2ExtendedHeader(4) + frame4("TIT2", {"Song"})
                                                       + std::string(64, '\0')),
              trailer),
         true, "Song"},
        {"a tag cut short after its first frame", (id3v2Header(3, 4000) + title), true, "Song"},
        {"a tag header and nothing behind it", id3v2Header(3, 4000), false, std::nullopt},
        {"a tag header cut short", "ID3\3", false, std::nullopt},
        {"APE items that cannot be parsed",
         song("", apev2Tag({{"Title", "APE"}}).replace(40, 5, "\xFF\xFF\xFF\xFF\xFF") + trailer),
         false, "Trailer"},
        {"an ID3v2 tag behind junk is not looked for", song("junk" + id3v2Tag(3, title)), true,
         std::nullopt},
    };
    for (const DamageCase& test : cases) {
        TagsRead read = readTags(test.file);
        EXPECT_EQ(read.readable, test.readable) << test.what;
        EXPECT_EQ(read.values.title, test.title) << test.what;
    }
}
