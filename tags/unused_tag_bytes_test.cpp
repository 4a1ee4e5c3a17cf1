#include "tags/unused_tag_bytes.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tags/taglib_reader.h"
#include "testing/ape_builders.h"
#include "testing/audio_record.h"
#include "testing/id3_builders.h"
#include "testing/mpeg_frames.h"

void PrintTo(const byte_range& range, std::ostream* out)
{
    *out << "{" << range.offset << ", " << range.length << "}";
}

namespace {

constexpr size_t kPicture = 40000;

byte_source sourceOf(const std::string& bytes)
{
    return memorySource(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

// What TagLib reads into the record, with `unused` left unread or not.
RecordValues readWith(const std::string& bytes, const std::vector<byte_range>& unused)
{
    TagStream stream(sourceOf(bytes));
    audio_attrs attrs;
    readAllTags(stream, unused, attrs, {});
    return valuesOf(attrs);
}

std::string text(uint8_t major, const std::string& id, const std::string& value)
{
    return id3v2Frame(major, id, textBody(value));
}

off_t at(size_t offset)
{
    return static_cast<off_t>(offset);
}

struct SkipCase {
    const char* what;
    std::string file;
    std::vector<byte_range> unused;
};

// A frame whose size is written as a plain 32-bit number in an ID3v2.4
// tag, as iTunes writes them.
std::string plainSizedFrame(const std::string& id, const std::string& body)
{
    return id3v2FrameHeader(3, id, static_cast<uint32_t>(body.size())) + body;
}

std::vector<SkipCase> skipCases()
{
    const std::string audio = mpegFrames(FrameSpec{}, 4);
    const std::string title3 = text(3, "TIT2", "Song");
    const std::string artist3 = text(3, "TPE1", "Band");
    const std::string picture3 = id3v2Frame(3, "APIC", pictureBody(kPicture));
    const std::string picture4 = id3v2Frame(4, "APIC", pictureBody(kPicture));
    const size_t body = pictureBody(kPicture).size();
    const size_t pad = 300;
    std::vector<SkipCase> cases;

    std::string frames = title3 + picture3 + artist3;
    cases.push_back({"ID3v2.3, picture between text frames",
                     id3v2Tag(3, frames, pad) + audio,
                     {{at(10 + title3.size() + 10), at(body)},
                      {at(10 + frames.size()), at(pad)}}});
    frames = picture3 + title3;
    cases.push_back({"ID3v2.3, picture first", id3v2Tag(3, frames) + audio,
                     {{at(20), at(body)}}});

    const std::string title2 = text(2, "TT2", "Song");
    const std::string picture2 = id3v2Frame(2, "PIC", pictureBody2_2(kPicture));
    cases.push_back({"ID3v2.2", id3v2Tag(2, title2 + picture2 + text(2, "TP1", "Band")) + audio,
                     {{at(10 + title2.size() + 6), at(pictureBody2_2(kPicture).size())}}});

    const std::string title4 = text(4, "TIT2", "Song");
    frames = title4 + picture4 + text(4, "TPE1", "Band");
    cases.push_back({"ID3v2.4, synchsafe sizes", id3v2Tag(4, frames, pad) + audio,
                     {{at(10 + title4.size() + 10), at(body)},
                      {at(10 + frames.size()), at(pad)}}});

    // 300 in four bytes below 0x80 reads 172 synchsafe: TagLib takes the
    // plain reading because a frame id lies behind it and none behind the
    // other. The picture's size has a byte with its top bit set.
    const std::string longTitle = plainSizedFrame("TIT2", textBody(std::string(299, 'x')));
    frames = longTitle + plainSizedFrame("APIC", pictureBody(kPicture)) + title4;
    cases.push_back({"ID3v2.4 with plain frame sizes", id3v2Tag(4, frames) + audio,
                     {{at(10 + longTitle.size() + 10), at(body)}}});

    // A compressed frame, or one with a data length indicator, can take its
    // data from behind it.
    frames = title4 + picture4 + id3v2FrameHeader(4, "APIC", static_cast<uint32_t>(body), 0x08)
        + pictureBody(kPicture) + title4;
    cases.push_back({"a compressed frame ends the walk", id3v2Tag(4, frames, pad) + audio,
                     {{at(10 + title4.size() + 10), at(body)}}});
    std::string longer = id3v2FrameHeader(4, "TIT2", 9, 0x01) + std::string("\0\0\x01\0\0Song", 9);
    frames = longer + picture4;
    cases.push_back({"a data length indicator ends the walk", id3v2Tag(4, frames, pad) + audio, {}});

    cases.push_back({"a small tag is read whole",
                     id3v2Tag(3, title3 + id3v2Frame(3, "APIC", pictureBody(1000)), 100) + audio,
                     {}});
    cases.push_back({"an unsynchronised ID3v2.3 tag is read whole",
                     id3v2TagWithBody(3, kUnsynchronisedTag, unsynchronised(title3 + picture3))
                         + audio,
                     {}});
    cases.push_back({"a tag with an extended header is read whole",
                     id3v2TagWithBody(4, kExtendedHeader,
                                      id3v2ExtendedHeader(4) + title4 + picture4 + "\0")
                         + audio,
                     {}});
    // The tag says 100000 bytes; the file ends inside the picture, which
    // TagLib then parses no more than the frames behind it.
    std::string cut = (id3v2Header(3, 100000) + title3 + picture3).substr(0, 30000);
    cases.push_back({"a picture cut by the end of the file ends the walk", cut, {}});
    cases.push_back({"a frame id TagLib refuses ends the walk",
                     id3v2Tag(3, title3 + text(3, "T!T2", "x") + picture3) + audio, {}});
    cases.push_back({"no ID3v2 tag", "TAG" + picture3 + audio, {}});
    // A tag that claims more than the file holds reaches over the trailers:
    // TagLib's view of it ends in what it takes for padding.
    frames = title3 + id3v2Frame(3, "APIC", pictureBody(100));
    std::string over = id3v2Header(3, 40000) + frames + std::string(64, '\0')
        + apev2Tag({{"Artist", "APE Artist"}}) + id3v1Trailer({.album = "V1 Album"});
    cases.push_back({"a tag over the trailers", over,
                     {{at(10 + title3.size() + 10), at(pictureBody(100).size())},
                      {at(10 + frames.size()), at(over.size() - 10 - frames.size())}}});
    return cases;
}

}  // namespace

TEST(UnusedTagBytes, PictureBodiesAndPaddingOfLargeTags)
{
    for (const SkipCase& test : skipCases())
        EXPECT_EQ(unusedID3v2Bytes(sourceOf(test.file)), test.unused) << test.what;
}

// The ranges are sound only where TagLib reads the same with zeros there.
TEST(UnusedTagBytes, TagLibReadsTheSameWithTheRangesUnread)
{
    for (const SkipCase& test : skipCases()) {
        RecordValues whole = readWith(test.file, {});
        EXPECT_EQ(readWith(test.file, unusedID3v2Bytes(sourceOf(test.file))), whole) << test.what;
        if (!test.unused.empty()) {
            EXPECT_NE(whole, RecordValues{}) << test.what;
        }
    }
}
