// The extents of the tags around MPEG audio.
#include "platform/mpeg/tag_extents.h"

#include <string>

#include <gtest/gtest.h>

#include "testing/stream_fixtures.h"

namespace {

const uint8_t* bytesOf(const std::string& text)
{
    return reinterpret_cast<const uint8_t*>(text.data());
}

}  // namespace

TEST(TagExtents, TrailersAreMeasuredFromTheirEnd)
{
    // Longer than any distance the Lyrics3 v1 search goes back, so the search stops at its own
    // limit. For the longest tag that limit is offset 11120 - 5120 = 6000, exactly where the tag
    // starts and the last place tried.
    const std::string audio(6000, 'a');
    struct Case {
        const char* name;
        std::string trailer;
        uint64_t length;
    };
    const Case cases[] = {
        {"ID3v1", id3v1Tag(), 128},
        {"APEv2 with header", apeTag(300, true), 300 + 64},
        {"APEv2 footer only", apeTag(300, false), 300 + 32},
        {"Lyrics3 v2", lyrics3v2Tag("some words"), lyrics3v2Tag("some words").size()},
        {"Lyrics3 v1", lyrics3v1Tag("old words"), lyrics3v1Tag("old words").size()},
        {"Lyrics3 v1, longest", lyrics3v1Tag(std::string(5100, 'w')), 5120},
        {"none", "", 0},
    };
    for (const Case& c : cases) {
        std::string bytes = audio + c.trailer;
        EXPECT_EQ(trailerLength(bytesOf(bytes), bytes.size()), c.length) << c.name;
    }
}

TEST(TagExtents, Id3v2TagIsMeasuredByItsHeader)
{
    std::string tag = paddingID3v2Tag(20000);
    // Only the 10 header bytes are passed, so the length must come from the size field.
    EXPECT_EQ(id3v2TagLength(bytesOf(tag), 10), 20000u);
    std::string withFooter = tag;
    withFooter[3] = 4;
    // The flag alone adds 10 bytes; no footer has to be present in the data.
    withFooter[5] = 0x10;
    EXPECT_EQ(id3v2TagLength(bytesOf(withFooter), 10), 20010u);
    // The explicit length keeps the zero bytes, at which the literal would otherwise end. Four
    // size bytes of 0x7F give 28 set bits, the largest body possible.
    const std::string largest("ID3\x03\x00\x00\x7F\x7F\x7F\x7F", 10);
    EXPECT_EQ(id3v2TagLength(bytesOf(largest), 10), 10u + 0x0FFFFFFF);

    std::string highBit = tag;
    highBit[8] = static_cast<char>(0x80);
    std::string badVersion = tag;
    badVersion[3] = static_cast<char>(0xFF);
    for (const std::string& bytes : {highBit, badVersion, std::string("ID4") + tag.substr(3)})
        EXPECT_EQ(id3v2TagLength(bytesOf(bytes), 10), 0u);
    EXPECT_EQ(id3v2TagLength(bytesOf(tag), 9), 0u);
}

TEST(TagExtents, OnlyLyrics3v1NeedsTheLongSearch)
{
    std::string v1 = lyrics3v1Tag("words");
    EXPECT_EQ(trailerSearchLength(bytesOf(v1), v1.size()), 5120u);
    std::string id3v1 = id3v1Tag();
    EXPECT_EQ(trailerSearchLength(bytesOf(id3v1), id3v1.size()), 128u);
    // endsWith compares the size before it touches the bytes, so a null pointer with size 0 is
    // never read.
    EXPECT_EQ(trailerSearchLength(nullptr, 0), 128u);
}

TEST(TagExtents, TrailerLengthsComeFromFootersBeyondTheBytesSeen)
{
    std::string ape = apeTag(100000, true);
    // The last 32 bytes are the footer: its tag size of 100032 plus 32 for the flagged header
    // gives 100064.
    EXPECT_EQ(trailerLength(bytesOf(ape) + ape.size() - 64, 64), 100064u);
    std::string lyrics = lyrics3v2Tag(std::string(20000, 'w'));
    EXPECT_EQ(trailerLength(bytesOf(lyrics) + lyrics.size() - 15, 15), lyrics.size());
}

TEST(TagExtents, MalformedTrailersAreNotTrailers)
{
    // The tag's first 32 bytes carry the same signature as a footer; flag bit 29 is what rules
    // them out.
    std::string apeHeaderAtEnd = apeTag(10, true).substr(0, 32);
    std::string lyricsWithLetter = "LYRICSBEGIN" + std::string("xyz") + "0000x4LYRICS200";
    std::string lyricsWithoutBegin = std::string(100, 'x') + "LYRICSEND";
    std::string apeTooSmall = apeTag(0, false);
    // Byte 12 is the low byte of the tag size, which becomes 4, less than the footer's own 32
    // bytes.
    apeTooSmall[12] = 4;
    for (const std::string& bytes :
         {apeHeaderAtEnd, lyricsWithLetter, lyricsWithoutBegin, apeTooSmall})
        EXPECT_EQ(trailerLength(bytesOf(bytes), bytes.size()), 0u);
    EXPECT_EQ(trailerLength(bytesOf("TAG"), 3), 0u);
}
