// The ID3v2 reader: header decisions, the frame walk of both layouts,
// texts, genres and the verbose trace.
#include "tags/id3v2.h"

#include <climits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "testing/audio_record.h"
#include "testing/id3_builders.h"
#include "testing/temp_dir.h"

namespace {

// Return value, record and both output streams are kept side by side, so that a test can check
// that a refusal printed its message and also stored nothing.
struct Reading {
    bool taken = false;
    RecordValues values{};
    std::string out{};
    std::string err{};
};

// Runs the reader over `bytes` as if they were all that a read delivered,
// capturing what it prints.
Reading readTag(const std::string& bytes, bool verbose = false)
{
    audio_attrs attrs;
    Reading reading;
    // Both captures have to start before the reader runs and be fetched before the next call:
    // GoogleTest allows one capture per stream at a time, and fetching the text is what ends it.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    reading.taken = retrieveID3v2FromBuffer(reinterpret_cast<const uint8_t*>(bytes.data()),
                                            bytes.size(), attrs, {.verbose = verbose});
    reading.out = testing::internal::GetCapturedStdout();
    reading.err = testing::internal::GetCapturedStderr();
    reading.values = valuesOf(attrs);
    return reading;
}

// The encoding byte stands before the text, so the body is one byte longer than `text`: "Song"
// gives a body of 5 and, with the 10-byte header, a frame of 15 bytes. The size sums in the walk
// tests rest on this.
std::string frame3(const std::string& id, const std::string& text, uint8_t encoding = 0)
{
    return id3v2Frame(3, id, textBody(text, encoding));
}

// With the 6-byte header of this layout "Song" makes a frame of 6 + 1 + 4 = 11 bytes.
std::string frame2(const std::string& id, const std::string& text, uint8_t encoding = 0)
{
    return id3v2Frame(2, id, textBody(text, encoding));
}

std::string tag3(const std::string& frames, size_t padding = 0)
{
    return id3v2Tag(3, frames, padding);
}

}  // namespace

TEST(ID3v2Header, DecidesWhetherTheTagIsTaken)
{
    const std::string frames = frame3("TIT2", "Song");
    const std::string tag = tag3(frames);
    // The limit of 8182 is the 8192-byte buffer less the 10-byte header, so the sizes 8182 and
    // 8183 stand on either side of it. A tag of size 0 is still taken: its header is valid, and
    // the walk ends before its first step, leaving the frame behind it unread.
    const struct {
        const char* what;
        std::string bytes;
        bool taken;
        std::optional<std::string> title;
        std::string err;
    } cases[] = {
        {"no ID3", "ID4" + tag.substr(3), false, {}, ""},
        {"lower-case id3", "id3" + tag.substr(3), false, {}, ""},
        {"a header cut short", tag.substr(0, 9), false, {}, ""},
        {"version 4", id3v2Tag(4, frames), false, {}, "Unknown ID3v2 version 4\n"},
        {"version 255", id3v2Tag(255, frames), false, {}, "Unknown ID3v2 version 255\n"},
        {"tag size 8182", id3v2Header(3, 8182) + frames + std::string(8182 - frames.size(), '\0'),
         true, "Song", ""},
        {"tag size 8183", id3v2Header(3, 8183) + frames, false, {},
         "ID3 buffer too small (size = 8183)... (lazy programmer)\n"},
        {"tag size 0", id3v2Header(3, 0) + frames, true, {}, ""},
    };
    for (const auto& test : cases) {
        Reading reading = readTag(test.bytes);
        EXPECT_EQ(reading.taken, test.taken) << test.what;
        // The whole record is compared, so a refused tag that had already stored something would
        // fail here.
        EXPECT_EQ(reading.values, RecordValues{.title = test.title}) << test.what;
        EXPECT_EQ(reading.err, test.err) << test.what;
        EXPECT_EQ(reading.out, "") << test.what;
    }
}

TEST(ID3v2Header, VersionIsTracedBeforeItIsRefused)
{
    // The reader prints the version line before it tests for a major version above 3, so a refused
    // tag leaves one line on each stream.
    Reading reading = readTag(id3v2Tag(4, frame3("TIT2", "Song")), true);
    EXPECT_FALSE(reading.taken);
    EXPECT_EQ(reading.out, "\tis ID3v2, version 4.0\n");
    EXPECT_EQ(reading.err, "Unknown ID3v2 version 4\n");

    // The tag size of 0 keeps the walk from running, so the version line with revision 7 is all
    // the output.
    std::string header = id3v2Header(3, 0, 7);
    EXPECT_EQ(readTag(header, true).out, "\tis ID3v2, version 3.7\n");
}

TEST(ID3v2Header, SizeBytesAreUsedWholeAndCombinedByOr)
{
    // The first row is 0x3F << 7 = 8064 combined with 0x76 = 118, giving 8182. In 00 00 01 80 both
    // bytes set bit 7, so OR gives 128 where adding would give 256. The last row keeps the top bit
    // of the first byte, which a 7-bit mask would drop.
    const std::pair<std::array<uint8_t, 4>, uint32_t> cases[] = {
        {{0x00, 0x00, 0x3F, 0x76}, 8182},
        {{0x00, 0x00, 0x00, 0x80}, 128},
        {{0x00, 0x00, 0x01, 0x80}, 128},
        {{0x00, 0x00, 0x01, 0x00}, 128},
        {{0x7F, 0x7F, 0x7F, 0x7F}, 0x0FFFFFFF},
        {{0xFF, 0x00, 0x00, 0x00}, 0xFFu << 21},
    };
    for (const auto& [sizeBytes, size] : cases) {
        id3v2_header header;
        std::string bytes = id3v2HeaderWithSizeBytes(3, sizeBytes);
        // This must be an ASSERT: a refused header stays uninitialised, and the next line reads
        // it.
        ASSERT_TRUE(parseID3v2Header(reinterpret_cast<const uint8_t*>(bytes.data()),
                                     bytes.size(), header));
        EXPECT_EQ(decodeTagSize(header), size);
    }

    // Size bytes 00 00 01 80 give 128, not 256: the frame behind the first
    // 128 bytes lies outside the tag.
    std::string title = frame3("TIT2", std::string(117, 't'));
    // The length is checked because the case depends on it: 10 + 1 + 117 = 128 bytes put the TPE1
    // frame at position 128, exactly where the walk stops. With a size of 256 the artist would be
    // stored.
    ASSERT_EQ(title.size(), 128u);
    Reading reading = readTag(id3v2HeaderWithSizeBytes(3, {0x00, 0x00, 0x01, 0x80}) + title
                              + frame3("TPE1", "Band"));
    EXPECT_TRUE(reading.taken);
    EXPECT_EQ(reading.values, RecordValues{.title = std::string(117, 't')});
}

TEST(ID3v2Frames, EachLayoutFillsTheRecordThroughTheFrameTable)
{
    // No comment is expected although both tags carry one, and the encoder frame has no field to
    // fill. The genre is the text behind "(17)", not a lookup of 17, and "07/12" gives 7 because
    // the number ends at the slash.
    const RecordValues expected = {.title = "Song", .artist = "Band", .album = "Album",
                                   .genre = "Rock", .track = 7, .year = 1999};
    std::string frames2 = frame2("TT2", "Song") + frame2("TP1", "Band") + frame2("TAL", "Album")
        + frame2("TCO", "(17)Rock") + frame2("TRK", "07/12") + frame2("TYE", "1999")
        + frame2("COM", "engA comment") + frame2("TEN", "LAME");
    std::string frames3 = frame3("TIT2", "Song") + frame3("TPE1", "Band")
        + frame3("TALB", "Album") + frame3("TCON", "(17)Rock") + frame3("TRCK", "07/12")
        + frame3("TYER", "1999") + frame3("COMM", "engA comment") + frame3("TENC", "LAME");
    // Major versions 0, 1 and 2 all take the branch for 3-character ids, so the same frames must
    // give the same record.
    for (uint8_t major : {0, 1, 2})
        EXPECT_EQ(readTag(id3v2Tag(major, frames2, 20)).values, expected) << int{major};
    EXPECT_EQ(readTag(tag3(frames3, 20)).values, expected);

    // The ids are compared whole: the other layout's ids are unknown frames.
    EXPECT_EQ(readTag(tag3(frame3("TT2 ", "Song"))).values, RecordValues{});
    // "TIT" is the beginning of the ID3v2.3 id "TIT2", but as a key of three bytes it equals none
    // in the table's ID3v2.2 column.
    EXPECT_EQ(readTag(id3v2Tag(2, frame2("TIT", "Song"))).values, RecordValues{});
}

TEST(ID3v2Frames, FrameTextsFollowTheEncodingByteAndTheirFirstZero)
{
    // Rows with two frames for one field show that a later frame overwrites an earlier one even
    // when its own text yields nothing. The first byte of the Unicode track, 0xFF, is no digit, so
    // strtol reads it and gives 0. Digits are added up until the value passes INT32_MAX, which is
    // returned at once, so 23 digits cannot overflow the 64-bit sum; negative numbers go through
    // strtol and a clamp. The literal "\xFF\xFE" "7\0" is split because the 7 would otherwise join
    // the hex escape before it.
    const struct {
        const char* what;
        std::string frames;
        RecordValues expected;
    } cases[] = {
        {"Latin-1 becomes UTF-8", frame3("TIT2", "Caf\xE9"), {.title = "Caf\xC3\xA9"}},
        {"a text ends at its first zero byte", frame3("TIT2", std::string("Song\0junk", 9)),
         {.title = "Song"}},
        {"only the encoding byte gives no text", frame3("TIT2", ""), {}},
        {"encodings other than 1 are Latin-1", frame3("TIT2", "Song", 3), {.title = "Song"}},
        {"Unicode clears what an earlier frame set",
         frame3("TIT2", "Song") + frame3("TIT2", "\xFF\xFES\0", 1), {}},
        {"a Unicode genre gives none", frame3("TCON", "Rock") + frame3("TCON", "\xFF\xFER\0", 1),
         {}},
        {"a Unicode track still goes through strtol", frame3("TRCK", "\xFF\xFE" "7\0", 1), {}},
        {"the second of two frames decides", frame3("TPE1", "One") + frame3("TPE1", "Two"),
         {.artist = "Two"}},
        {"an empty later frame clears", frame3("TPE1", "One") + frame3("TPE1", ""), {}},
        {"a leading zero is not octal", frame3("TRCK", "010"), {.track = 10}},
        {"a year without digits", frame3("TYER", "MCMXCIX"), {}},
        {"a year after white space, with a sign", frame3("TYER", " -42"), {.year = -42}},
        {"a track ends at its first other character", frame3("TRCK", "7/12"), {.track = 7}},
        {"a track at the 32-bit limit", frame3("TRCK", "2147483647"), {.track = INT32_MAX}},
        {"a track just beyond it", frame3("TRCK", "2147483648"), {.track = INT32_MAX}},
        {"a track beyond 32 bits", frame3("TRCK", "99999999999"), {.track = INT32_MAX}},
        {"a track beyond 64 bits", frame3("TRCK", "99999999999999999999999"),
         {.track = INT32_MAX}},
        {"a track below 32 bits", frame3("TRCK", "-99999999999"), {.track = INT32_MIN}},
        {"references only leave no genre", frame3("TCON", "(17)"), {}},
        {"comments are never stored", frame3("COMM", "engText"), {}},
    };
    for (const auto& test : cases)
        EXPECT_EQ(readTag(tag3(test.frames)).values, test.expected) << test.what;
}

TEST(ID3v2Frames, LongTextsAreCutToWholeCharacters)
{
    // 1023 characters and the encoding byte make a body of 1024, the largest one the walk accepts.
    // Each character becomes two bytes in UTF-8.
    Reading reading = readTag(tag3(frame3("TIT2", std::string(1023, '\xE9'))));
    // The title is an optional that the next lines dereference, so the test has to stop here when
    // it is absent.
    ASSERT_TRUE(reading.values.title);
    // Plain ASCII is cut at 255 bytes, as a walk test below shows. Here 255 would split a two-byte
    // character, so 127 whole ones remain, 254 bytes.
    EXPECT_EQ(reading.values.title->size(), 254u);
    EXPECT_EQ(reading.values.title->substr(252), "\xC3\xA9");
}

TEST(ID3v2Walk, EndsWhereTheFramesOrTheirSizesSay)
{
    const std::string title = frame3("TIT2", "Song");
    const std::string artist = frame3("TPE1", "Band");
    const std::string tooLarge = "id3v2: very high buffer size, aborting\n";
    // The title and artist frames take 15 bytes each. With a tag size of 21 the second header
    // would end at 25 and is not examined, so its body size of 2000 brings no message. With a tag
    // size of 29 the second body would end at 30, one byte too far. In the ID3v2.2 row the frames
    // end at 11 and 22 in a tag of 20. A body size of 0 is tested before the upper limit and ends
    // the walk silently, even with an oversized frame behind it.
    const struct {
        const char* what;
        std::string bytes;
        RecordValues expected;
        std::string err;
    } cases[] = {
        {"padding ends the walk", tag3(title, 100) + artist, {.title = "Song"}, ""},
        {"a body of 0 ends the walk",
         tag3(id3v2FrameHeader(3, "TIT2", 0) + artist), {}, ""},
        {"a body of 1024 is read",
         tag3(frame3("TIT2", std::string(1023, 'a')) + artist),
         {.title = std::string(255, 'a'), .artist = "Band"}, ""},
        {"a body of 1025 ends the walk with a message",
         tag3(title + frame3("TXXX", std::string(1024, 'a')) + artist), {.title = "Song"},
         tooLarge},
        {"a body of 0 ends the walk before a frame that is too large",
         tag3(title + id3v2FrameHeader(3, "TPE1", 0) + frame3("TXXX", std::string(1024, 'a'))),
         {.title = "Song"}, ""},
        {"a frame header crossing the tag end",
         id3v2Header(3, static_cast<uint32_t>(title.size() + 6)) + title
             + id3v2FrameHeader(3, "TPE1", 2000) + "\0Band",
         {.title = "Song"}, ""},
        {"a frame body crossing the tag end",
         id3v2Header(3, static_cast<uint32_t>(title.size() + artist.size() - 1)) + title + artist,
         {.title = "Song"}, ""},
        {"a ID3v2.2 body crossing the tag end",
         id3v2Header(2, 20) + frame2("TT2", "Song") + frame2("TP1", "Band"),
         {.title = "Song"}, ""},
    };
    for (const auto& test : cases) {
        Reading reading = readTag(test.bytes);
        // Ending the walk early is not a refusal: the tag counts as taken and keeps what earlier
        // frames stored.
        EXPECT_TRUE(reading.taken) << test.what;
        EXPECT_EQ(reading.values, test.expected) << test.what;
        EXPECT_EQ(reading.err, test.err) << test.what;
    }
}

TEST(ID3v2Walk, OnlyTheBytesReadAreTagData)
{
    // A tag of 1000 bytes in a file that ends inside it.
    const std::string title = frame3("TIT2", "Song");
    const std::string artist = frame3("TPE1", "Band");
    // The size of 1000 lies far beyond the bytes supplied, so in every row the end of the read is
    // the limit and not the end of the tag.
    const std::string tag = id3v2Header(3, 1000) + title + artist + frame3("TPE1", "Other");
    // The offset of the artist's encoding byte from the start of the file: 10 for the tag header,
    // 15 for the title frame and 10 for the artist's frame header, 35 in all.
    const size_t artistBody = 10 + title.size() + 10;
    // With 38 bytes the artist's body holds its encoding byte and "Ba". With 36 the frame is
    // handled but its text is empty; with 35 no body byte is there and the walk ends. The last
    // row, 50 bytes, ends right behind the header of a second TPE1 frame: had that frame been
    // handled with an empty text, it would have cleared "Band".
    const struct {
        const char* what;
        size_t length;
        RecordValues expected;
    } cases[] = {
        {"a body reaching past the end is cut", artistBody + 3, {.title = "Song", .artist = "Ba"}},
        {"a body of which only the encoding byte was read", artistBody + 1, {.title = "Song"}},
        {"a header read whole but none of its body", artistBody, {.title = "Song"}},
        {"a header cut short", artistBody - 4, {.title = "Song"}},
        {"a later frame of which nothing of the body was read",
         artistBody + (artist.size() - 10) + 10, {.title = "Song", .artist = "Band"}},
    };
    for (const auto& test : cases) {
        Reading reading = readTag(tag.substr(0, test.length));
        EXPECT_TRUE(reading.taken) << test.what;
        EXPECT_EQ(reading.values, test.expected) << test.what;
        // A file that ends inside its tag is no error to the reader, so nothing is printed.
        EXPECT_EQ(reading.err, "") << test.what;
    }
}

TEST(ID3v2Trace, FramesOutsideTheTableAreTracedWithVerbose)
{
    // A URL line shows the last three characters of the id: XXX for WXXX, but all of WXX. The
    // length 10 carries "user", a zero byte and "value" into the frame, and the trace stops at the
    // zero. The encoder frame is in the frame table, yet it prints because its handler traces
    // instead of storing.
    const struct {
        const char* what;
        std::string tag;
        std::string out;
    } cases[] = {
        {"ID3v2.3 URL", tag3(frame3("WXXX", "http://example.org")),
         "\tid3v2: URL(XXX) = http://example.org\n"},
        {"ID3v2.3 other", tag3(frame3("TXXX", std::string("user\0value", 10))),
         "\tid3v2: unknown tag (TXXX): user\n"},
        {"ID3v2.2 URL", id3v2Tag(2, frame2("WXX", "http://example.org")),
         "\tid3v2: URL(WXX) = http://example.org\n"},
        {"ID3v2.2 other", id3v2Tag(2, frame2("TXX", "value")),
         "\tid3v2: unknown tag (TXX): value\n"},
        {"encoder", tag3(frame3("TENC", "LAME 3.100")), "\tEncoded by: LAME 3.100\n"},
        {"ID3v2.2 encoder", id3v2Tag(2, frame2("TEN", "LAME")), "\tEncoded by: LAME\n"},
        {"texts are printed unconverted", tag3(frame3("TXXX", "Caf\xE9")),
         "\tid3v2: unknown tag (TXXX): Caf\xE9\n"},
        {"comments are not traced", tag3(frame3("COMM", "engText")), ""},
        {"stored frames are not traced", tag3(frame3("TIT2", "Song")), ""},
    };
    for (const auto& test : cases) {
        // Byte 3 of a tag is its major version, which is 2 or 3 in these rows. The version line is
        // added here so that each row lists just what its frames print.
        std::string version = test.tag[3] == 3 ? "3.0" : "2.0";
        Reading reading = readTag(test.tag, true);
        EXPECT_EQ(reading.out, "\tis ID3v2, version " + version + "\n" + test.out) << test.what;
        EXPECT_EQ(reading.err, "") << test.what;
        // The same tag is read again without the option, which must silence the version line as
        // well as the frames.
        EXPECT_EQ(readTag(test.tag, false).out, "") << test.what;
    }
}

TEST(ID3v2Trace, TheSizeMessageGoesToStandardError)
{
    // The text of 1100 bytes makes a body of 1101, above the limit of 1024. The walk stops before
    // the frame reaches a handler, so no line for an unknown frame joins the version line on
    // standard output.
    Reading reading = readTag(tag3(frame3("TXXX", std::string(1100, 'a'))), true);
    EXPECT_EQ(reading.out, "\tis ID3v2, version 3.0\n");
    EXPECT_EQ(reading.err, "id3v2: very high buffer size, aborting\n");
}

TEST(ConvertIDv3Genre, SkipsLeadingReferences)
{
    // The number is how many characters are skipped. In "(17)((Live)" the reference takes 4 and
    // the first of the doubled parentheses 1, so "(Live)" remains. A reference without its closing
    // parenthesis, as in "(17" or "(", is skipped to the end of the text. One that does not lead,
    // as in "Rock(17)", stays.
    const std::pair<const char*, size_t> cases[] = {
        {"(17)Rock", 4}, {"(17)(18)Eurodisco", 8}, {"(17)", 4}, {"((Live) Mix", 1},
        {"(17)((Live)", 5}, {"Rock", 0}, {"(17", 3}, {"", 0}, {"(", 1}, {"Rock(17)", 0},
    };
    for (const auto& [text, offset] : cases)
        EXPECT_EQ(convertIDv3Genre(text), text + offset) << text;
}

TEST(ID3v2File, ReadsFromTheStartWhereverThePositionStands)
{
    TempDir dir("id3v2");
    std::string path = dir.file("song.mp3");
    // The bytes behind the tag make the file longer than 8192, so a single read of the reader's
    // size cannot cover it.
    writeFile(path, tag3(frame3("TIT2", "Song")) + std::string(20000, '\xFF'));
    BEntry entry(path.c_str());
    BFile file;
    ASSERT_EQ(file.SetTo(&entry, B_READ_ONLY), B_OK);
    // From the end of the file a read would deliver nothing, so the title can be found only if the
    // reader seeks to the start itself.
    file.Seek(0, SEEK_END);
    audio_attrs attrs;
    EXPECT_TRUE(retrieveID3v2(file, attrs, {}));
    EXPECT_EQ(attrs.title, "Song");

    // An empty file yields no bytes to keep or to copy, so the reader must report no tag. The
    // record still holds the earlier title, which is why the return value alone is checked.
    writeFile(path, "");
    ASSERT_EQ(file.SetTo(&entry, B_READ_ONLY), B_OK);
    EXPECT_FALSE(retrieveID3v2(file, attrs, {}));
}

// The tag is read where the file keeps its first bytes, or copied when the
// kept end of the file already holds some of them; either way the
// position moves on as a read of the first 8192 bytes moves it.
TEST(ID3v2File, ReadsTheKeptBytesOrACopyAndMovesThePositionOn)
{
    TempDir dir("id3v2");
    std::string path = dir.file("song.mp3");
    std::string tag = tag3(frame3("TIT2", "Song"));
    // A size below 8192 lets one range cover the whole file, so its start and its last 128 bytes
    // fall into the same request. It also makes 6000, not 8192, the position to expect afterwards.
    const off_t size = 6000;
    writeFile(path, tag + std::string(static_cast<size_t>(size) - tag.size(), '\xFF'));
    for (bool tailFirst : {false, true}) {
        BEntry entry(path.c_str());
        // Each pass opens a file object of its own, so bytes kept during the first pass cannot
        // decide which path the second one takes.
        BFile file;
        ASSERT_EQ(file.SetTo(&entry, B_READ_ONLY), B_OK);
        char trailer[128];
        if (tailFirst) {
            // Reading bytes 5872 to 5999 first lets the file hold its end before its start is
            // asked for, the order that leads to the copy.
            ASSERT_EQ(file.ReadAt(size - 128, trailer, sizeof(trailer)), 128);
        }
        audio_attrs attrs;
        EXPECT_TRUE(retrieveID3v2(file, attrs, {})) << tailFirst;
        EXPECT_EQ(attrs.title, "Song") << tailFirst;
        // The path that uses the kept bytes reads nothing through the position and has to seek
        // past them itself; without that seek the two passes would end at different places.
        EXPECT_EQ(file.Position(), size) << tailFirst;
    }
}
