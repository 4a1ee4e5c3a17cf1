/*
 * Builds ID3v2 tags in memory and reads the same bytes with the plain reader and with TagLib. Both
 * records are flattened by shownTagValues, so a difference in any text, number or source fails a
 * case, not only one in the field under test. A second check holds that field against a literal,
 * which catches the readers agreeing on a wrong value. The last test covers the opposite outcome,
 * tags for which the plain reader must give none.
 */
#include "tags/plain_id3v2.h"

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <taglib/id3v2tag.h>
#include <taglib/tbytevector.h>
#include <taglib/tbytevectorstream.h>

#include "tags/plain_readers_fixture.h"
#include "tags/taglib_stream.h"
#include "testing/id3_builders.h"

namespace {

// Takes the length from the string, so zero bytes inside a tag count and a string one byte short
// is really seen as cut. The result may be none; callers test it before they dereference it.
std::optional<tag_values> plainValues(const std::string& tag)
{
    return plainID3v2Values(reinterpret_cast<const uint8_t*>(tag.data()), tag.size());
}

tag_values tagLibValues(const std::string& tag)
{
    // The explicit length keeps the tag's zero bytes. The stream comes before the file and the
    // file before the tag, because each is handed the address of the one above it and so must
    // outlive it.
    TagLib::ByteVectorStream stream(TagLib::ByteVector(tag.data(), static_cast<unsigned int>(tag.size())));
    StreamFile file(&stream);
    // Offset 0 because the builders' string starts with the tag header.
    TagLib::ID3v2::Tag parsed(&file, 0);
    return id3v2Values(parsed);
}

// `major` must be the one given to the id3v2Tag around the frame: ID3v2.4 writes frame sizes
// synchsafe, seven bits to a byte, and ID3v2.3 writes them plain. The two agree only up to 127.
std::string frame(uint8_t major, const std::string& id, const std::vector<std::string>& values,
                  TextEncoding encoding = TextEncoding::Latin1)
{
    return id3v2Frame(major, id, textBody(values, encoding));
}

// A text frame whose body is `body` as it is.
std::string rawFrame(uint8_t major, const std::string& id, const std::string& body)
{
    return id3v2Frame(major, id, body);
}

// One tag with the text it must give. The pointer to member lets one loop check title, artist,
// album, comment or genre, each case naming its own.
struct PlainCase {
    const char* what;
    std::string tag;
    // The one field the case is about, as the record shows it.
    std::string tag_values::*text;
    // Empty where the rules make no text of the frame, as for UTF-16 without a byte order mark.
    std::string expected;
};

// The same for the numeric fields, year and track. An expected 0 means that the tag gives no
// number.
struct NumberCase {
    const char* what;
    std::string tag;
    int32_t tag_values::*number;
    int32_t expected;
};

}  // namespace

// Every case is read by both readers: the plain one must give TagLib's
// values and sources, and the field in question what the rules make of it.
TEST(PlainID3v2, TextConversionsAreTagLibs)
{
    // Encoding byte 1 and the mark FF FE, then the little-endian units A, B, 0, C. The zero unit
    // splits them into "AB" and "C", and the second has no mark of its own. Both literals need
    // their lengths, or the string would end at the first zero.
    const std::string lone = std::string("\x01\xFF\xFE", 3) + std::string("A\0B\0\0\0C\0", 8);
    // Raw bodies start with the encoding byte, and their counts include each zero:
    // "\0engd\0text\0more" is 1+3+1+1+4+1+4 = 15 bytes. "\x03" stands apart from "ab" because a
    // hex escape would swallow both letters as digits. The 200-letter album needs a second
    // synchsafe size byte (201 would be 01 49, as 1*128+73), and the artist behind it is found
    // only when that size is decoded rightly.
    const PlainCase cases[] = {
        {"Latin-1", id3v2Tag(3, frame(3, "TIT2", {"Caf\xC3\xA9"})), &tag_values::title, "Caf\xC3\xA9"},
        {"UTF-16 LE", id3v2Tag(4, frame(4, "TIT2", {"\xC3\xA9t\xC3\xA9"}, TextEncoding::Utf16)),
         &tag_values::title, "\xC3\xA9t\xC3\xA9"},
        {"UTF-16 BE mark", id3v2Tag(3, frame(3, "TIT2", {"Song"}, TextEncoding::Utf16BigBom)),
         &tag_values::title, "Song"},
        {"UTF-16 without a mark is no text", id3v2Tag(3, frame(3, "TIT2", {"Song"}, TextEncoding::Utf16NoBom)),
         &tag_values::title, ""},
        {"UTF-16BE", id3v2Tag(4, frame(4, "TIT2", {"\xF0\x9F\x8E\xB5 x"}, TextEncoding::Utf16BE)),
         &tag_values::title, "\xF0\x9F\x8E\xB5 x"},
        {"UTF-8", id3v2Tag(4, frame(4, "TIT2", {"\xE2\x82\xAC"}, TextEncoding::Utf8)), &tag_values::title,
         "\xE2\x82\xAC"},
        {"invalid UTF-8 is no text", id3v2Tag(4, rawFrame(4, "TIT2", "\x03" "ab\xC0\xAF")),
         &tag_values::title, ""},
        {"several values", id3v2Tag(4, frame(4, "TPE1", {"One", "Two", "Three"}, TextEncoding::Utf8)),
         &tag_values::artist, "One / Two / Three"},
        {"values behind the first take its byte order",
         id3v2Tag(4, frame(4, "TPE1", {"One", "Two"}, TextEncoding::Utf16BigBom)), &tag_values::artist,
         "One / Two"},
        {"empty values dropped", id3v2Tag(4, rawFrame(4, "TPE1", lone)), &tag_values::artist, "AB / C"},
        {"trailing zeros and white space", id3v2Tag(3, rawFrame(3, "TALB", std::string("\0Album \0\0\0", 10))),
         &tag_values::album, "Album"},
        {"empty frame hides the next", id3v2Tag(3, rawFrame(3, "TALB", std::string("\0", 1)) + frame(3, "TALB", {"Later"})),
         &tag_values::album, ""},
        {"padding ends the frames", id3v2Tag(3, frame(3, "TALB", {"First"}), 200), &tag_values::album, "First"},
        {"ID3v2.4 synchsafe size above 127", id3v2Tag(4, frame(4, "TALB", {std::string(200, 'a')}) + frame(4, "TPE1", {"B"}), 64),
         &tag_values::artist, "B"},
        {"TCON reference", id3v2Tag(3, frame(3, "TCON", {"(17)"})), &tag_values::genre, "Rock"},
        {"TCON reference and its name", id3v2Tag(3, frame(3, "TCON", {"(17)Rock"})), &tag_values::genre, "Rock"},
        {"TCON references and a refinement", id3v2Tag(3, frame(3, "TCON", {"(17)(RX)Eurodisco"})),
         &tag_values::genre, "Rock / Remix / Eurodisco"},
        {"TCON reference without a name", id3v2Tag(3, frame(3, "TCON", {"(192)"})), &tag_values::genre, ""},
        {"TCON reference not a number", id3v2Tag(3, frame(3, "TCON", {"(Rock)Pop"})), &tag_values::genre, "Pop"},
        {"TCON doubled parenthesis", id3v2Tag(3, frame(3, "TCON", {"((17)"})), &tag_values::genre, ""},
        {"TCON numbers", id3v2Tag(4, frame(4, "TCON", {"17", "CR"}, TextEncoding::Utf8)), &tag_values::genre,
         "Rock / Cover"},
        {"comment without a description chosen",
         id3v2Tag(3, rawFrame(3, "COMM", commentBody("desc", "first")) + rawFrame(3, "COMM", commentBody("", "plain"))),
         &tag_values::comment, "plain"},
        {"else the first comment",
         id3v2Tag(4, rawFrame(4, "COMM", commentBody("a", "first", TextEncoding::Utf16))
                         + rawFrame(4, "COMM", commentBody("b", "second", TextEncoding::Utf16))),
         &tag_values::comment, "first"},
        {"comment text ends at its zero", id3v2Tag(3, rawFrame(3, "COMM", std::string("\0engd\0text\0more", 15))),
         &tag_values::comment, "text"},
        {"comment of an empty description", id3v2Tag(3, rawFrame(3, "COMM", std::string("\0eng\0text", 9))),
         &tag_values::comment, "text"},
        {"comment of a description only", id3v2Tag(3, rawFrame(3, "COMM", std::string("\0engdesc\0", 9))),
         &tag_values::comment, ""},
        {"comment body too short", id3v2Tag(3, rawFrame(3, "COMM", std::string("\0eng", 4))),
         &tag_values::comment, ""},
    };
    for (const PlainCase& test : cases) {
        std::optional<tag_values> plain = plainValues(test.tag);
        // An assertion, not an expectation: it leaves the test before an empty optional is
        // dereferenced, so the cases after a refused tag do not run.
        ASSERT_TRUE(plain) << test.what;
        // Compares the whole record with its sources, so a value taken from the wrong frame fails
        // even where the text happens to match.
        EXPECT_EQ(shownTagValues(*plain), shownTagValues(tagLibValues(test.tag))) << test.what;
        // Needed beside the comparison above, which would also pass if both readers shared a
        // mistake.
        EXPECT_EQ((*plain).*test.text, test.expected) << test.what;
    }
}

TEST(PlainID3v2, DatesAndTracksAreTagLibs)
{
    // Frame order decides between TYER and TDRC in ID3v2.3: with TDRC 2003 in front of TYER 1999
    // the year is 2003. In ID3v2.4 TYER gives nothing, so the year stays 0, while TRDC counts. A
    // track such as "07/12" is read up to the slash, giving 7.
    const NumberCase cases[] = {
        {"TYER of ID3v2.3", id3v2Tag(3, frame(3, "TYER", {"1999"})), &tag_values::year, 1999},
        {"TDRC of ID3v2.3", id3v2Tag(3, frame(3, "TDRC", {"2003-01-02"})), &tag_values::year, 2003},
        {"the first of TYER and TDRC", id3v2Tag(3, frame(3, "TDRC", {"2003"}) + frame(3, "TYER", {"1999"})),
         &tag_values::year, 2003},
        {"TYER with TDAT", id3v2Tag(3, frame(3, "TYER", {"1999"}) + frame(3, "TDAT", {"0305"})),
         &tag_values::year, 1999},
        {"TYER of ID3v2.4 is no date", id3v2Tag(4, frame(4, "TYER", {"1999"})), &tag_values::year, 0},
        {"TRDC of ID3v2.4", id3v2Tag(4, frame(4, "TRDC", {"1998"})), &tag_values::year, 1998},
        {"TDRC in UTF-16", id3v2Tag(4, frame(4, "TDRC", {"2010-10"}, TextEncoding::Utf16)), &tag_values::year, 2010},
        {"track of a count", id3v2Tag(3, frame(3, "TRCK", {"07/12"})), &tag_values::track, 7},
        {"track of the first value", id3v2Tag(4, frame(4, "TRCK", {"3", "4"}, TextEncoding::Utf8)),
         &tag_values::track, 3},
    };
    for (const NumberCase& test : cases) {
        std::optional<tag_values> plain = plainValues(test.tag);
        ASSERT_TRUE(plain) << test.what;
        EXPECT_EQ(shownTagValues(*plain), shownTagValues(tagLibValues(test.tag))) << test.what;
        EXPECT_EQ((*plain).*test.number, test.expected) << test.what;
    }
}

// Tags that TagLib reads otherwise, or whose reading this reader cannot
// tell, are left to TagLib.
TEST(PlainID3v2, UnusualTagsAreLeftToTagLib)
{
    const std::string title3 = frame(3, "TIT2", {"Song"});
    const std::string title4 = frame(4, "TIT2", {"Song"});
    constexpr size_t kTagHeaderSize = 10;
    std::string pastTheTag = id3v2Tag(3, title3);
    // A frame header is four id bytes, four size bytes and two flag bytes, so offset 7 is the
    // lowest size byte. One more makes the frame claim a byte beyond the tag's end, as there is no
    // padding to take it from.
    pastTheTag[kTagHeaderSize + 7] = static_cast<char>(pastTheTag[kTagHeaderSize + 7] + 1);
    std::string cutShort = id3v2Tag(3, title3);
    // The tag header still counts the byte removed here, so the tag claims more than the reader is
    // given.
    cutShort.pop_back();
    // The size byte 80 matches the body, one encoding byte and 127 letters, so the length itself
    // is right. Only its high bit, which no synchsafe byte may have, makes the tag one to refuse.
    std::string notSynchsafe = std::string("TIT2\0\0\0\x80\0\0", 10) + textBody(std::string(0x7F, 'a'));
    // Size bytes 00 00 01 7F: 255 as a synchsafe number, 383 as a plain
    // one, as iTunes writes them; the next frame is behind the plain size.
    std::string plainSize = std::string("TIT2\0\0\x01\x7F\0\0", 10) + textBody(std::string(382, 'a'));
    // Each tag carries one trait that must send it to TagLib. The grouped frame's size 5 is the
    // encoding byte and "Song", so the flag 0x20 is what is left to refuse. "TT2\0" needs its
    // length, or the id would lose its fourth byte.
    const struct {
        const char* what;
        std::string tag;
    } cases[] = {
        {"ID3v2.2", id3v2Tag(2, frame(2, "TT2", {"Song"}))},
        {"unsynchronisation", id3v2TagWithBody(3, kUnsynchronisedTag, title3)},
        {"extended header", id3v2TagWithBody(4, kExtendedHeader, id3v2ExtendedHeader(4) + title4)},
        {"compressed frame", id3v2Tag(4, compressedFrame4("TIT2", textBody("Song")))},
        {"grouped frame", id3v2Tag(3, id3v2FrameHeader(3, "TIT2", 5, 0x20) + textBody("Song"))},
        {"invalid frame id", id3v2Tag(3, frame(3, "Tit2", {"Song"}))},
        {"iTunes ID3v2.2 id", id3v2Tag(3, frame(3, std::string("TT2\0", 4), {"Song"}))},
        {"frame past the tag", pastTheTag},
        {"tag cut short", cutShort},
        {"unknown encoding", id3v2Tag(4, rawFrame(4, "TIT2", "\x05Song"))},
        {"size not synchsafe", id3v2Tag(4, notSynchsafe)},
        {"plain size of iTunes", id3v2Tag(4, plainSize + title4)},
        {"genre code of white space", id3v2Tag(3, frame(3, "TCON", {"( 17)"}))},
        {"padding only", id3v2Tag(3, "", 100)},
    };
    // Only refusal is checked; what TagLib makes of these tags is not compared here.
    for (const auto& test : cases)
        EXPECT_FALSE(plainValues(test.tag)) << test.what;
}
