/*
 * Checks the plain ID3v1 reader against TagLib on trailers built in memory. One helper runs the
 * plain reader, the other TagLib's own tag parser with id3v1Values behind it, and the first test
 * compares the two results as well as fixed expected fields. The second test covers year texts for
 * which the plain reader must give no values.
 */
#include "tags/plain_id3v1.h"

#include <optional>
#include <string>

#include <gtest/gtest.h>
#include <taglib/id3v1tag.h>
#include <taglib/tbytevector.h>
#include <taglib/tbytevectorstream.h>

#include "tags/plain_readers_fixture.h"
#include "tags/taglib_stream.h"
#include "testing/id3_builders.h"

namespace {

std::optional<tag_values> plainValues(const std::string& trailer)
{
    // The reader takes no size and reads at fixed offsets, so the trailer must hold all kID3v1Size
    // bytes.
    return plainID3v1Values(reinterpret_cast<const uint8_t*>(trailer.data()));
}

tag_values tagLibValues(const std::string& trailer)
{
    TagLib::ByteVectorStream stream(
        TagLib::ByteVector(trailer.data(), static_cast<unsigned int>(trailer.size())));
    StreamFile file(&stream);
    // The tag is parsed at offset 0, as the stream holds nothing but the trailer.
    TagLib::ID3v1::Tag tag(&file, 0);
    return id3v1Values(tag);
}

}  // namespace

// Each trailer is read by both readers: the plain one must give TagLib's
// values and sources, and these fields.
TEST(PlainID3v1, FieldsAreTagLibs)
{
    const struct {
        const char* what;
        ID3v1Fields fields;
        // With "+7ab" yearOf skips the sign and stops at the "a", giving 7; "MCMX" begins with a
        // plain ASCII letter and gives 0, not an empty optional.
        std::string expected;  // title|artist|album|comment|genre|year|track
    } cases[] = {
        {"white space stripped at both ends", {" Title\t", "\r\nArtist ", "Album", "1999", " Note "},
         "Title|Artist|Album| Note||1999|0"},
        {"space padding", {"Title", "Artist", "Album", "2001", "Comment", -1, 255, ' '},
         "Title|Artist|Album|Comment||2001|0"},
        {"ID3v1.1 track and its comment stripped", {"T", "", "", "", " Comment ", 7, 17},
         "T|||Comment|Rock|0|7"},
        {"track zero is an ID3v1.0 comment", {"T", "", "", "", "Comment", 0}, "T|||Comment||0|0"},
        {"ISO-8859-1", {"Caf\xE9", "", "", "", ""}, "Caf\xC3\xA9|||||0|0"},
        {"negative year", {"", "", "", "-12", ""}, "|||||-12|0"},
        {"year with a sign and letters", {"", "", "", "+7ab", ""}, "|||||7|0"},
        {"year of letters", {"", "", "", "MCMX", ""}, "|||||0|0"},
        {"genre past the list", {"", "", "", "", "", -1, 200}, "||||Other|0|0"},
    };
    for (const auto& test : cases) {
        std::string trailer = id3v1Trailer(test.fields);
        std::optional<tag_values> plain = plainValues(trailer);
        // Ends the test before an empty optional would be dereferenced below.
        ASSERT_TRUE(plain) << test.what;
        EXPECT_EQ(shownTagValues(*plain), shownTagValues(tagLibValues(trailer))) << test.what;
        const tag_values& v = *plain;
        EXPECT_EQ(v.title + "|" + v.artist + "|" + v.album + "|" + v.comment + "|" + v.genre + "|"
                      + std::to_string(v.year) + "|" + std::to_string(v.track),
                  test.expected)
            << test.what;
    }
}

// A year text that begins with a character the C library's locale may
// call white space is left to TagLib.
TEST(PlainID3v1, YearsTheLocaleReadsAreLeftToTagLib)
{
    // None of the three bytes is stripped by isStrippedSpace, so yearOf meets them first. The
    // literals are split because a hex escape would take the year's digits too.
    for (const char* year : {"\v1999", "\xA0" "1999", "\x85" "1999"})
        EXPECT_FALSE(plainValues(id3v1Trailer({"", "", "", year, ""}))) << year;
}
