/*
 * Checks the count of a raw ID3v2 tag against what TagLib makes of the same bytes, then checks
 * that the refusal and the quick byte scan agree with that count. Tags are built as strings and
 * cut into a ten-byte header and the bytes behind it, the form in which the counting functions
 * take them. For frames and nesting, the expected numbers come from walking TagLib's own parsed
 * frame lists; values and inflated bytes are written out in the tables. Whole files also go
 * through the reader, to show which fields survive a refused tag.
 */
#include "tags/tag_limits.h"

#include <algorithm>
#include <string>

#include <gtest/gtest.h>
#include <taglib/chapterframe.h>
#include <taglib/id3v2header.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/tableofcontentsframe.h>
#include <taglib/tbytevector.h>
#include <taglib/tbytevectorstream.h>

#include "tags/taglib_reader.h"
#include "testing/audio_record.h"
#include "testing/hostile_tags.h"
#include "testing/id3_builders.h"
#include "testing/mpeg_frames.h"

namespace {

// The id has to fit the version: three characters for major version 2, as in TT2, and four for 3
// and 4.
std::string text(uint8_t major, const std::string& id, const std::string& value)
{
    return id3v2Frame(major, id, textBody(value));
}

std::string chapter(uint8_t major, const std::string& embedded)
{
    return id3v2Frame(major, "CHAP", chapterBody("ch", embedded));
}

std::string contents(uint8_t major, const std::string& embedded)
{
    return id3v2Frame(major, "CTOC", tableOfContentsBody("toc", {"ch"}, embedded));
}

// `levels` chapters, each holding the next, the last holding a title.
std::string nestedChapters(uint8_t major, int levels)
{
    // Built from the inside out: the title is wrapped once per level, so 2 levels give a chapter
    // holding a chapter holding the title, which is 3 frames at nesting 2.
    std::string frames = text(major, "TIT2", "Chapter");
    for (int level = 0; level < levels; level++)
        frames = chapter(major, frames);
    return frames;
}

frame_census countOf(const std::string& tag)
{
    // An ID3v2 header takes ten bytes. The tag must be at least that long, because the subtraction
    // below is unsigned and would wrap.
    TagLib::ID3v2::Header header(TagLib::ByteVector(tag.data(), 10));
    return countFrames(header, TagLib::ByteVector(tag.data() + 10, static_cast<unsigned int>(tag.size() - 10)));
}

// Adds one list of frames to the census and recurses into chapters and tables of contents. The
// nesting passed in is the number of holders around this list, so the caller starts with 0 and a
// chapter at the top scores 1.
void addTagLibFrames(const TagLib::ID3v2::FrameList& frames, int nesting, frame_census& census)
{
    for (TagLib::ID3v2::Frame* frame : frames) {
        census.frames++;
        const TagLib::ID3v2::FrameList* embedded = nullptr;
        if (auto* chapterFrame = dynamic_cast<TagLib::ID3v2::ChapterFrame*>(frame))
            embedded = &chapterFrame->embeddedFrameList();
        else if (auto* toc = dynamic_cast<TagLib::ID3v2::TableOfContentsFrame*>(frame))
            embedded = &toc->embeddedFrameList();
        // The pointer is set for a holder even when its list is empty, so a chapter without
        // embedded frames still raises the nesting, though it adds no frames below itself.
        if (embedded != nullptr) {
            census.nesting = std::max(census.nesting, nesting + 1);
            addTagLibFrames(*embedded, nesting + 1, census);
        }
    }
}

// The frames TagLib itself makes of `tag`, parsed through TagLib's own
// MPEG file.
frame_census tagLibCountOf(const std::string& tag)
{
    // Two MPEG frames follow the tag so that TagLib has audio behind it, as in a real file. The
    // stream is declared before the file object because the file reads through it and must be
    // destroyed first.
    TagLib::ByteVector bytes(tag.data(), static_cast<unsigned int>(tag.size()));
    bytes.append(TagLib::ByteVector(mpegFrames(FrameSpec{}, 2).c_str(),
                                    static_cast<unsigned int>(mpegFrames(FrameSpec{}, 2).size())));
    TagLib::ByteVectorStream stream(bytes);
    TagLib::MPEG::File file(&stream, TagLib::ID3v2::FrameFactory::instance(), false);
    frame_census census;
    if (file.ID3v2Tag() != nullptr)
        addTagLibFrames(file.ID3v2Tag()->frameList(), 0, census);
    // Just frames and nesting are filled in here; values and byte totals stay 0, so a comparison
    // with this census must leave them out.
    return census;
}

std::string song(const std::string& tag)
{
    return tag + mpegFrames(FrameSpec{}, 2);
}

RecordValues tagValuesOf(const std::string& file)
{
    TagStream stream(memorySource(reinterpret_cast<const uint8_t*>(file.data()), file.size()));
    audio_attrs attrs;
    EXPECT_TRUE(readAllTags(stream, {}, attrs, {}));
    return valuesOf(attrs);
}

}  // namespace

// The count is TagLib's own for tags within the limits, odd ones among
// them, so that the limits are checked on the frames TagLib would make.
TEST(TagLimits, CountIsTagLibsOwn)
{
    const std::string title3 = text(3, "TIT2", "Song");
    const std::string title4 = text(4, "TIT2", "Song");
    // Flag 0x01 announces a four-byte data length in front of the body, hence the 4 in the frame
    // size. The literal needs its explicit length of 4 because it starts with zero bytes.
    const std::string dataLength = id3v2FrameHeader(4, "CTOC", 4 + 14, 0x01)
        + std::string("\0\0\0\x0E", 4) + tableOfContentsBody("t", {}, "") + title4;
    // Flag 0x40 marks an ID3v2.3 frame as encrypted, and the single byte in front of the chapter
    // body stands for the encryption method.
    const std::string encrypted = id3v2FrameHeader(3, "CHAP", 1 + 20 + 10 + 5, 0x40)
        + std::string(1, '\x80') + chapterBody("c", title3);
    // Two rows with equal frame counts differ in depth: a title and two chapters with titles make
    // 5 frames at nesting 1, while a table of contents around two such chapters makes 5 at nesting
    // 2. The chapter that is too short has 14 bytes, fewer than its two-byte id and the 16 bytes
    // of times and offsets need. The split literal in the contents row keeps the hex escape from
    // swallowing the letters behind it.
    const struct {
        const char* what;
        std::string tag;
    } cases[] = {
        {"flat frames", id3v2Tag(3, title3 + text(3, "TPE1", "Band"), 20)},
        {"chapters with titles", id3v2Tag(3, title3 + chapter(3, title3) + chapter(3, title3))},
        {"contents, chapters, titles", id3v2Tag(4, contents(4, chapter(4, title4) + chapter(4, title4)))},
        {"chapters at the limit", id3v2Tag(4, nestedChapters(4, kMaxFrameNesting))},
        {"a chapter too short to embed",
         id3v2Tag(3, id3v2Frame(3, "CHAP", std::string("c\0", 2) + title3.substr(0, 12)) + title3)},
        {"contents without the zero of an id",
         id3v2Tag(3, id3v2Frame(3, "CTOC", std::string("toc\0\x03\x02" "ab", 8)) + title3)},
        {"an unsynchronised ID3v2.4 tag",
         id3v2TagWithBody(4, kUnsynchronisedTag, contents(4, chapter(4, title4)))},
        {"an unsynchronised ID3v2.3 tag",
         id3v2TagWithBody(3, kUnsynchronisedTag, unsynchronised(chapter(3, text(3, "TIT2", "\xFF\xE0"))))},
        {"an extended header",
         id3v2TagWithBody(4, kExtendedHeader, id3v2ExtendedHeader(4) + chapter(4, title4))},
        {"a data length reaching past the frame", id3v2Tag(4, dataLength)},
        {"an encrypted chapter", id3v2Tag(3, encrypted + title3)},
        {"ID3v2.2 has no chapters", id3v2Tag(2, text(2, "TT2", "Song") + text(2, "TP1", "Band"))},
    };
    for (const auto& test : cases) {
        frame_census expected = tagLibCountOf(test.tag);
        frame_census counted = countOf(test.tag);
        // Without this, a tag that TagLib could not read at all would match a count of zero and
        // the row would prove nothing.
        EXPECT_GT(expected.frames, 0u) << test.what;
        EXPECT_EQ(counted.frames, expected.frames) << test.what;
        EXPECT_EQ(counted.nesting, expected.nesting) << test.what;
        // The row with exactly 8 nested chapters has to pass too: the limit itself is still
        // allowed.
        EXPECT_FALSE(exceedsFrameLimits(TagLib::ID3v2::Header(TagLib::ByteVector(test.tag.data(), 10)),
                                        TagLib::ByteVector(test.tag.data() + 10,
                                                           static_cast<unsigned int>(test.tag.size() - 10))))
            << test.what;
    }
}

// Values are counted as TagLib splits them, compressed frames as TagLib
// inflates them.
TEST(TagLimits, ValuesAndInflatedBytesAreCounted)
{
    const struct {
        const char* what;
        std::string frames;
        // In the row with the unknown encoding, the text behind the encoding byte has zeros at
        // offsets 2 and 4, yet it gives 2 values. The second value starts at offset 3 and evenness
        // is counted anew from there, so the zero at offset 4 is odd and stays inside the value.
        size_t values;
        // Includes the encoding byte: the compressed title inflates to that byte and the three
        // bytes of its two values, 4 in all. Frames that are not compressed add 0.
        size_t inflated;
    } cases[] = {
        {"three Latin-1 values", id3v2Frame(4, "TIT2", textBody(std::string("a\0b\0c", 5))), 3, 0},
        {"trailing zeros left off", id3v2Frame(4, "TPE1", textBody(std::string("a\0\0\0", 4))), 1, 0},
        {"empty values counted", id3v2Frame(4, "TXXX", textBody(std::string("\0\0a", 3))), 3, 0},
        {"UTF-16 splits at even zero pairs",
         id3v2Frame(4, "TIT2", textBody({"A", "B"}, TextEncoding::Utf16BE)), 2, 0},
        {"an encoding TagLib does not know splits at even zeros",
         id3v2Frame(4, "TIT2", std::string("\x32" "ab\0c\0d", 7)), 2, 0},
        {"no values in other frames", id3v2Frame(4, "PRIV", std::string("a\0b\0c", 5)), 0, 0},
        {"a compressed title", compressedFrame4("TIT2", textBody(std::string("a\0b", 3))), 2, 4},
        {"a compressed picture", compressedFrame4("APIC", pictureBody(1000)), 0,
         pictureBody(1000).size()},
    };
    for (const auto& test : cases) {
        frame_census census = countOf(id3v2Tag(4, test.frames));
        EXPECT_EQ(census.frames, 1u) << test.what;
        EXPECT_EQ(census.values, test.values) << test.what;
        EXPECT_EQ(census.inflated, test.inflated) << test.what;
    }
    // TagLib reads what the count inflated.
    EXPECT_EQ(tagValuesOf(song(id3v2Tag(4, compressedFrame4("TIT2", textBody("Song"))))).title, "Song");
}

// Every hostile file is refused by the count, and the reader gives up its
// ID3v2 tag alone: the trailer is read all the same.
TEST(TagLimits, TagsBeyondTheLimitsAreRefusedBeforeTagLibSeesThem)
{
    const std::string trailer = id3v1Trailer({.title = "Trailer"});
    for (const auto& [name, content] : overloadingTagFiles()) {
        // The stream is given a pointer into this string, so the string is kept in a variable that
        // lives as long as the stream.
        std::string file = content + trailer;
        TagStream stream(memorySource(reinterpret_cast<const uint8_t*>(file.data()), file.size()));
        audio_attrs attrs;
        // A false result does not mean that nothing was stored: the attributes still hold what the
        // other tags gave.
        EXPECT_FALSE(readAllTags(stream, {}, attrs, {})) << name;
        // The whole record is compared, so a field that leaked from the refused tag would fail
        // here as well as a missing trailer title.
        EXPECT_EQ(valuesOf(attrs), (RecordValues{.title = "Trailer"})) << name;
    }
    EXPECT_GT(countOf(id3v2Tag(4, nestedChapters(4, kMaxFrameNesting + 1))).nesting, kMaxFrameNesting);
    EXPECT_GT(countOf(id3v2Tag(4, compressedFrame4("PRIV", std::string(kMaxInflatedBytes + 1, '\0'))))
                  .inflated,
              kMaxInflatedBytes);
    // Each compressed frame is charged for the rest of the tag behind its header. With 1 MiB of
    // padding, 300 frames would copy over 300 MiB, past the limit of 256 MiB; without the padding
    // the same frames copy little more than one another.
    std::string compressed;
    for (int i = 0; i < 300; i++)
        compressed += compressedFrame4("TIT2", textBody("x"));
    EXPECT_GT(countOf(id3v2Tag(4, compressed, 1024 * 1024)).compressedInput, kMaxCompressedInputBytes);
    EXPECT_LT(countOf(id3v2Tag(4, compressed)).compressedInput, kMaxCompressedInputBytes);
    // A text frame with an empty text adds a frame but no value; otherwise the shared limit on
    // parts would stop the count near half of these frames. Exactly 100000 are therefore counted
    // in full, and one more passes the limit.
    std::string frames;
    for (size_t i = 0; i < kMaxTagParts; i++)
        frames += text(3, "TIT2", "");
    EXPECT_EQ(countOf(id3v2Tag(3, frames)).frames, kMaxTagParts);
    EXPECT_GT(countOf(id3v2Tag(3, frames + text(3, "TIT2", ""))).frames, kMaxTagParts);
}

namespace {

bool isPlain(const std::string& tag)
{
    return plainlyWithinFrameLimits(
        TagLib::ID3v2::Header(TagLib::ByteVector(tag.data(), 10)),
        TagLib::ByteVector(tag.data() + 10, static_cast<unsigned int>(tag.size() - 10)));
}

// Tests the census against the limits directly. exceedsFrameLimits would be no use for this, since
// it clears a plain tag without counting and so would merely repeat the answer under test.
bool isWithinEveryLimit(const frame_census& census)
{
    // Frames and values are added together because they share one limit. A compressed holder fails
    // whatever the numbers say, as the frames inside it were not counted.
    return census.frames + census.values <= kMaxTagParts && census.inflated <= kMaxInflatedBytes
        && census.compressedInput <= kMaxCompressedInputBytes && census.nesting <= kMaxFrameNesting
        && !census.compressedHolder;
}

}  // namespace

// The tags that taggers write pass by their bytes alone; a tag with any
// frame that could make TagLib nest, inflate or read past a frame is
// counted.
TEST(TagLimits, PlainTagsPassWithoutTheCount)
{
    const std::string texts3 = text(3, "TIT2", "Song") + text(3, "TPE1", "Band");
    // The upper-case title has runs of letters that look like frame ids, but ASCII text lacks the
    // 0x80 bit that marks compression in ID3v2.3. The short compressed frame fills just the last
    // 15 bytes of its tag, so a scan that stops too early would miss it. The last row has harmless
    // texts, but its padding alone uses up the byte allowance.
    const struct {
        const char* what;
        std::string tag;
        // False means that the tag must be counted, not that it is beyond a limit: the small
        // compressed title is well within them all.
        bool plain;
    } cases[] = {
        {"ID3v2.2 texts", id3v2Tag(2, text(2, "TT2", "Song") + text(2, "TP1", "Band")), true},
        {"ID3v2.3 texts and padding", id3v2Tag(3, texts3, 4096), true},
        {"ID3v2.4 UTF-8 texts",
         id3v2Tag(4, id3v2Frame(4, "TIT2", textBody({"Caf\xC3\xA9"}, TextEncoding::Utf8))), true},
        {"a cover", id3v2Tag(3, texts3 + id3v2Frame(3, "APIC", pictureBody(20000))), true},
        {"an upper-case title", id3v2Tag(3, text(3, "TIT2", "ABBA GOLD GREATEST HITS")), true},
        {"a compressed ID3v2.4 frame", id3v2Tag(4, compressedFrame4("TIT2", textBody("Song"))), false},
        {"a compressed ID3v2.3 frame",
         id3v2Tag(3, id3v2FrameHeader(3, "TIT2", 9, 0x80) + std::string("\0\0\0\x05", 4) + "xxxxx"),
         false},
        {"a compressed frame behind others",
         id3v2Tag(4, text(4, "TIT2", "Song of seven") + compressedFrame4("TPE1", textBody("Band"))), false},
        {"a short compressed frame ending the tag",
         id3v2Tag(3, texts3 + id3v2FrameHeader(3, "TALB", 5, 0x80) + std::string("\0\0\0\x01", 4) + "x"),
         false},
        {"an ID3v2.4 data length",
         id3v2Tag(4, id3v2FrameHeader(4, "TIT2", 9, 0x01) + std::string("\0\0\0\x05", 4) + "\x03Song"),
         false},
        {"a chapter", id3v2Tag(3, chapter(3, text(3, "TIT2", "Song"))), false},
        {"a table of contents", id3v2Tag(4, contents(4, "")), false},
        {"an unsynchronised ID3v2.3 tag", id3v2TagWithBody(3, kUnsynchronisedTag, texts3), false},
        {"more bytes than parts allowed", id3v2Tag(3, texts3, kMaxTagParts), false},
    };
    for (const auto& test : cases)
        EXPECT_EQ(isPlain(test.tag), test.plain) << test.what;
}

// No tag that the count refuses passes as plain: the hostile tags and the
// reader's seeds, each tag counted.
TEST(TagLimits, NoPlainTagIsBeyondTheLimits)
{
    std::vector<std::string> tags = allTagsSeeds();
    for (const std::string& seed : id3v2Seeds())
        tags.push_back(seed);
    for (const auto& [name, content] : overloadingTagFiles())
        tags.push_back(content);
    size_t plain = 0;
    for (const std::string& tag : tags) {
        // Seeds need not start with an ID3v2 tag, and the length check also protects the
        // subtractions of ten below.
        if (tag.size() < 10 || tag.compare(0, 3, "ID3") != 0)
            continue;
        TagLib::ID3v2::Header header(TagLib::ByteVector(tag.data(), 10));
        // The header may declare more bytes than there are, or other data may follow the tag, so
        // the smaller size is taken: a declared 1000 with 200 left gives 200.
        TagLib::ByteVector data(tag.data() + 10,
                                static_cast<unsigned int>(std::min<size_t>(header.tagSize(), tag.size() - 10)));
        // The promise runs one way: a tag that is not plain may be within the limits or beyond
        // them, so it says nothing here.
        if (!plainlyWithinFrameLimits(header, data))
            continue;
        plain++;
        EXPECT_TRUE(isWithinEveryLimit(countFrames(header, data)));
    }
    // Fails if no tag at all was plain, since the loop would then have checked nothing.
    EXPECT_GT(plain, 0u);
}
