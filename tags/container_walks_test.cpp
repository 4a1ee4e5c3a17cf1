// The walks made before TagLib reads a FLAC, MP4 or ASF file.
#include "tags/container_walks.h"

#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "testing/format_audio.h"
#include "testing/format_hostile.h"
#include "testing/temp_dir.h"

namespace {

// Takes the low `bytes` bytes of value, highest first: bigEndian(300, 4) gives 00 00 01 2C. Higher
// bits are dropped, and more than 8 bytes would shift past the width of value.
std::string bigEndian(uint64_t value, int bytes)
{
    std::string out;
    for (int i = bytes - 1; i >= 0; i--)
        out += static_cast<char>(value >> (8 * i) & 0xFF);
    return out;
}

// The size counts the 8 header bytes, so name must have exactly four characters. Nested calls
// build from the inside out, which keeps every outer size right.
std::string atom(const std::string& name, const std::string& body)
{
    return bigEndian(8 + body.size(), 4) + name + body;
}

// The layout holds offsets and lengths, not pointers, so it stays usable once bytes is gone.
mp4_layout walk(const std::string& bytes)
{
    return walkMp4Atoms(memorySource(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
}

}  // namespace

TEST(FlacBlocks, PictureDataIsFoundBehindAnID3v2Tag)
{
    constexpr size_t kPictureBytes = 5000;
    std::string flac = readFile(flacWithPicture(kPictureBytes));
    // The size field holds seven bits a byte, so 00 00 01 00 means 128, and the stream begins at
    // 10 + 128 = 138. The explicit length 4 keeps the zero bytes.
    std::string tagged = "ID3\x03" + std::string(2, '\0') + std::string("\x00\x00\x01\x00", 4)
        + std::string(128, '\0') + flac;
    for (const std::string& bytes : {flac, tagged}) {
        flac_layout layout =
            walkFlacBlocks(memorySource(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
        EXPECT_FALSE(layout.tooMany);
        // If the image is missing, npos becomes -1 as an off_t, which no range covers, and the
        // test fails.
        size_t image = bytes.find("\xFF\xD8\xFF\xE0");
        bool covered = false;
        for (const byte_range& range : layout.unused) {
            covered = covered
                || (range.offset <= static_cast<off_t>(image)
                    && range.offset + range.length >= static_cast<off_t>(image + kPictureBytes));
        }
        EXPECT_TRUE(covered);
    }
}

TEST(Mp4Atoms, NestingBeyondTheLimitIsFoundAndWithinItIsNot)
{
    // The outermost atom is at depth 0, so 32 containers end at depth 31; the 33rd, at depth 32,
    // sets tooDeep.
    EXPECT_FALSE(walk(nestedAtoms("moov", kMaxAtomDepth)).tooDeep);
    EXPECT_TRUE(walk(nestedAtoms("moov", kMaxAtomDepth + 1)).tooDeep);
    // Atoms that are no containers nest nothing, however they are sized.
    EXPECT_FALSE(walk(nestedAtoms("free", 1000)).tooDeep);
}

TEST(Mp4Atoms, CoverArtIsFoundOnlyInTheItemList)
{
    std::string cover = atom("covr", atom("data", std::string(8, '\0') + std::string(100, 'j')));
    // The four zero bytes are the version and flags of meta; the walk skips them because no child
    // name stands right behind the header.
    std::string meta = atom("meta", std::string(4, '\0') + atom("ilst", atom("\xA9nam", "") + cover));
    // The second covr has the path "udta" alone, so it must not be listed.
    std::string file = atom("ftyp", "M4A ") + atom("moov", atom("udta", meta))
        + atom("udta", atom("covr", ""));
    mp4_layout layout = walk(file);
    size_t at = file.find("covr");
    ASSERT_EQ(layout.artwork.size(), 1u);
    // `at` points to the name, so the body starts 4 bytes on. The cover takes 124 bytes, its body
    // 116.
    EXPECT_EQ(layout.artwork[0], (byte_range{static_cast<off_t>(at + 4),
                                             static_cast<off_t>(cover.size() - 8)}));
}

// The walk reads ahead inside a track, which holds no artwork, but never
// past its end into the item list that follows, nor inside the item list:
// no byte of the cover is read, and the track's headers take one read.
TEST(Mp4Atoms, ReadsAheadOnlyWhereNoCoverCanBe)
{
    std::string cover = atom("covr", atom("data", std::string(8, '\0') + std::string(100, 'j')));
    std::string meta = atom("meta", std::string(4, '\0') + atom("ilst", atom("\xA9nam", "x") + cover));
    std::string track = atom("trak", atom("mdia", atom("mdhd", std::string(24, '\0'))
                                                      + atom("minf", atom("stbl", atom("stsz", "")))));
    std::string file = atom("ftyp", "M4A ") + atom("moov", track + atom("udta", meta));
    size_t imageStart = file.find("jjjj");
    std::vector<std::pair<off_t, size_t>> reads;
    byte_source memory = memorySource(reinterpret_cast<const uint8_t*>(file.data()), file.size());
    // The lambda refers to reads and memory, so both must outlive the walk.
    byte_source recorded = {[&](off_t offset, void* buffer, size_t size) {
                                reads.emplace_back(offset, size);
                                return memory.readAt(offset, buffer, size);
                            },
                            memory.size};
    mp4_layout layout = walkMp4Atoms(recorded);
    ASSERT_EQ(layout.artwork.size(), 1u);
    size_t trackStart = file.find("trak") - 4;
    size_t inTrack = 0;
    for (const auto& [offset, size] : reads) {
        EXPECT_FALSE(offset < static_cast<off_t>(imageStart + 100)
                     && offset + static_cast<off_t>(size) > static_cast<off_t>(imageStart))
            << offset << " " << size;
        // The strict comparison leaves out the header of trak itself, read alone while walking
        // moov. The one read counted starts 8 bytes later and takes the remaining 64 bytes of the
        // track.
        if (offset > static_cast<off_t>(trackStart) && offset < static_cast<off_t>(trackStart + track.size()))
            inTrack++;
    }
    EXPECT_EQ(inTrack, 1u);
}

TEST(AsfHeader, TagLibSeesTheHeaderObjectAtMostItsLimit)
{
    // The size stands little-endian at offset 16. A fileSize below 24 would cut it short.
    auto bytesFor = [](uint64_t declared, size_t fileSize) {
        std::string file = std::string(16, 'g');
        for (int i = 0; i < 8; i++)
            file += static_cast<char>(declared >> (8 * i) & 0xFF);
        file.resize(fileSize, '\0');
        return asfHeaderBytes(memorySource(reinterpret_cast<const uint8_t*>(file.data()), file.size()));
    };
    EXPECT_EQ(bytesFor(5000, 8000), 5000);
    EXPECT_EQ(bytesFor(9000, 8000), 8000);
    // The low 32 bits are zero here, so a size cut to 32 bits would give 0.
    EXPECT_EQ(bytesFor(0x100000000, kMaxAsfHeaderBytes + 10), kMaxAsfHeaderBytes);
    EXPECT_EQ(bytesFor(~uint64_t{0}, 100), 100);
}
