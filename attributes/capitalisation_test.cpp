// Word capitalisation of a text, and which of the record's texts it is
// applied to.
#include "attributes/capitalisation.h"

#include <string>

#include <gtest/gtest.h>

#include "testing/audio_record.h"

namespace {

// Tests upperString on single texts, then applyCapitalisation on whole records. The helper here
// works on a copy, since upperString changes its argument in place and a literal must not be
// written to. The record helper fills five texts in lower case, so a change to a field that was
// not asked for shows up.
std::string capitalised(const char* text)
{
    std::string copy = text;
    upperString(copy.data());
    return copy;
}

audio_attrs lowerCaseRecord()
{
    audio_attrs attrs;
    attrs.artist = "the band";
    attrs.title = "the song";
    attrs.album = "the album";
    attrs.comment = "the comment";
    attrs.genre = "hard rock";
    return attrs;
}

}  // namespace

TEST(UpperString, RaisesOnlyFirstLettersOfWords)
{
    // Letters after the first keep their case, so "mAGIC" becomes "MAGIC". The bytes \xC3 and \xA0
    // are neither white space nor a-z: they open a word unchanged, and the letter behind them
    // stays small.
    struct Case {
        const char* text;
        const char* expected;
    } cases[] = {
        {"the rolling  stones", "The Rolling  Stones"},
        {"mAGIC bus", "MAGIC Bus"},
        {"\xC3\xA9lan vital", "\xC3\xA9lan Vital"},
        {"(live) at leeds", "(live) At Leeds"},
        {"a\tb\nc\vd\fe\rf", "A\tB\nC\vD\fE\rF"},
        {"\xA0x", "\xA0x"},
        {"", ""},
        {"1st song", "1st Song"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(capitalised(c.text), c.expected) << c.text;
    // Passes by returning without touching the pointer.
    upperString(nullptr);
}

TEST(Capitalisation, TouchesOnlyTheTextsItIsAskedFor)
{
    audio_attrs attrs = lowerCaseRecord();
    applyCapitalisation(attrs, {.upperArtist = true, .upperAlbum = true});
    EXPECT_EQ(valuesOf(attrs), (RecordValues{.title = "the song", .artist = "The Band",
                                             .album = "The Album", .comment = "the comment",
                                             .genre = "hard rock"}));

    // Built afresh, as the call before raised the artist and album in this record.
    attrs = lowerCaseRecord();
    applyCapitalisation(attrs, {.upperTitle = true});
    EXPECT_EQ(attrs.title, "The Song");
    EXPECT_EQ(attrs.artist, "the band");

    attrs = lowerCaseRecord();
    applyCapitalisation(attrs, {});
    EXPECT_EQ(valuesOf(attrs), valuesOf(lowerCaseRecord()));
}

// An absent artist and album must not turn into empty texts, even with all three options set.
TEST(Capitalisation, AbsentTextsStayAbsentAndEmptyOnesEmpty)
{
    audio_attrs attrs;
    attrs.title = "";
    applyCapitalisation(attrs, {.upperArtist = true, .upperTitle = true, .upperAlbum = true});
    EXPECT_EQ(valuesOf(attrs), RecordValues{.title = ""});
}
