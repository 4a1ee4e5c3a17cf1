/*
 * Checks TagStream and the sources under it, both for the bytes returned and for the reads that
 * reach the source. Most tests put a recording source beneath the stream, so that a list of
 * (offset, size) pairs shows what was asked for; two use a real file to show that its position and
 * content stay as they were. The lists are cleared between steps, so each expectation covers only
 * the reads since the last one.
 */
#include "tags/taglib_stream.h"

#include <algorithm>
#include <climits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "testing/open_file.h"
#include "testing/temp_dir.h"

namespace {

// Built with the size, since blocks with unread ranges hold NUL bytes that would end a C string.
std::string text(const TagLib::ByteVector& bytes)
{
    return std::string(bytes.data(), bytes.size());
}

// 36 different characters, so a block shows where it was read: digits are at offsets 0 to 9, 'a'
// is at 10 and 'z' at 35.
const std::string kContent = "0123456789abcdefghijklmnopqrstuvwxyz";

// A source over kContent that notes every range asked of it.
struct RecordingSource {
    std::vector<std::pair<off_t, size_t>> reads;

    // The source captures `this`, so the recorder has to outlive the streams made from it.
    byte_source source()
    {
        byte_source memory = memorySource(reinterpret_cast<const uint8_t*>(kContent.data()),
                                          kContent.size());
        return {[this, memory](off_t offset, void* buffer, size_t size) {
                    reads.emplace_back(offset, size);
                    return memory.readAt(offset, buffer, size);
                },
                memory.size};
    }
};

}  // namespace

TEST(TagStream, ReadsAndSeeksOverTheOpenFile)
{
    TempDir dir("taglib-stream");
    BFile file;
    ASSERT_TRUE(writeAndOpen(dir.file("song.mp3"), kContent, &file));
    TagStream stream(fileSource(file));
    EXPECT_EQ(stream.length(), 36);
    EXPECT_EQ(text(stream.readBlock(4)), "0123");
    EXPECT_EQ(stream.tell(), 4);
    // From 4 on to 10, which is 'a'.
    stream.seek(6, TagLib::IOStream::Current);
    EXPECT_EQ(text(stream.readBlock(3)), "abc");
    stream.seek(-4, TagLib::IOStream::End);
    // Only 4 of the 100 bytes asked for are left, and the next read finds none.
    EXPECT_EQ(text(stream.readBlock(100)), "wxyz");
    EXPECT_EQ(text(stream.readBlock(1)), "");
    stream.seek(2, TagLib::IOStream::Beginning);
    EXPECT_EQ(text(stream.readBlock(2)), "23");
    // The file's own position is not the stream's.
    EXPECT_EQ(file.Position(), 0);
}

TEST(TagStream, SeeksOutOfRangeLeaveThePositionAlone)
{
    RecordingSource recording;
    TagStream stream(recording.source());
    stream.seek(10, TagLib::IOStream::Beginning);
    // 10 - 11 is before the start, as is 36 - 37 below; LONG_MAX added to 10 overflows. All three
    // leave the position at 10.
    stream.seek(-11, TagLib::IOStream::Current);
    EXPECT_EQ(stream.tell(), 10);
    stream.seek(-37, TagLib::IOStream::End);
    EXPECT_EQ(stream.tell(), 10);
    stream.seek(LONG_MAX, TagLib::IOStream::Current);
    EXPECT_EQ(stream.tell(), 10);
    // Past the end is a position, with nothing to read there.
    stream.seek(100, TagLib::IOStream::Beginning);
    EXPECT_EQ(text(stream.readBlock(4)), "");
    // Neither seeking nor reading past the end asks the source for anything.
    EXPECT_TRUE(recording.reads.empty());
}

TEST(TagStream, UnreadRangesReadAsZerosWithoutReadingThem)
{
    RecordingSource recording;
    TagStream stream(recording.source());
    // Out of order on purpose, and the last range runs past the end of the 36 bytes.
    stream.setUnread({{20, 4}, {4, 2}, {30, 100}});
    // The length 30 is 4 + 2 + 14 + 4 + 6; it is given because of the NULs. The literal is split
    // after "\0\0" so that the digit 6 does not join the octal escape.
    EXPECT_EQ(text(stream.readBlock(36)), std::string("0123\0\0" "6789abcdefghij\0\0\0\0" "opqrst", 30)
                                              + std::string(6, '\0'));
    // One read for each gap between the ranges: 0 to 4, 6 to 20 and 24 to 30.
    EXPECT_EQ(recording.reads, (std::vector<std::pair<off_t, size_t>>{{0, 4}, {6, 14}, {24, 6}}));

    recording.reads.clear();
    // Starts inside the range 4 to 6: byte 5 is zero, and the source is asked only for the two
    // bytes behind it.
    stream.seek(5, TagLib::IOStream::Beginning);
    EXPECT_EQ(text(stream.readBlock(3)), std::string("\0" "67", 3));
    EXPECT_EQ(recording.reads, (std::vector<std::pair<off_t, size_t>>{{6, 2}}));

    recording.reads.clear();
    stream.setUnread({});
    stream.seek(0, TagLib::IOStream::Beginning);
    EXPECT_EQ(text(stream.readBlock(36)), kContent);
    EXPECT_EQ(recording.reads, (std::vector<std::pair<off_t, size_t>>{{0, 36}}));
}

TEST(TagStream, AShortReadEndsTheBlock)
{
    // A file cut since its size was taken: the source gives less than it
    // claims.
    byte_source memory = memorySource(reinterpret_cast<const uint8_t*>(kContent.data()), 10);
    // Claims 36 bytes over a memory source that ends after 10.
    TagStream stream({memory.readAt, 36});
    // This range lies behind the point where the bytes stop. If the read went on to it, the block
    // would hold zeros that look like content.
    stream.setUnread({{12, 2}});
    EXPECT_EQ(text(stream.readBlock(20)), "0123456789");
    EXPECT_EQ(stream.tell(), 10);
}

TEST(TagStream, IsReadOnlyAndWritesChangeNothing)
{
    TempDir dir("taglib-stream");
    BFile file;
    ASSERT_TRUE(writeAndOpen(dir.file("song.mp3"), kContent, &file));
    TagStream stream(fileSource(file));
    EXPECT_TRUE(stream.readOnly());
    EXPECT_TRUE(stream.isOpen());
    stream.writeBlock(TagLib::ByteVector("XXXX"));
    stream.insert(TagLib::ByteVector("YY"), 2, 0);
    stream.removeBlock(0, 10);
    stream.truncate(3);
    EXPECT_EQ(stream.length(), 36);
    EXPECT_EQ(stream.tell(), 0);
    EXPECT_EQ(text(stream.readBlock(36)), kContent);
    // Read again from the disk, since the stream's own view alone would not show a change to the
    // file.
    EXPECT_EQ(readFile(dir.file("song.mp3")), kContent);
}

TEST(TagStream, TheEndsOfASourceAreReadOnce)
{
    RecordingSource recording;
    byte_source kept = withEndsKept(recording.source());
    // Returns just the bytes that were reported as read; a negative status gives an empty string.
    auto read = [&](off_t offset, size_t count) {
        std::string bytes(count, '?');
        ssize_t got = kept.readAt(offset, bytes.data(), count);
        return bytes.substr(0, static_cast<size_t>(std::max<ssize_t>(got, 0)));
    };
    // 36 bytes: the head is the first 10, the tail all of them.
    EXPECT_EQ(read(0, 10), "0123456789");
    // Inside the head that the read before it loaded, so it adds no read to the list.
    EXPECT_EQ(read(3, 3), "345");
    EXPECT_EQ(read(30, 6), "uvwxyz");
    // Crosses the end of the head at 10, so the head refuses it; the tail, which here spans
    // everything, has it already.
    EXPECT_EQ(read(8, 4), "89ab");
    EXPECT_EQ(recording.reads, (std::vector<std::pair<off_t, size_t>>{{0, 10}, {0, 36}}));

    std::string large(1000, 'x');
    // The tail of 1000 bytes starts at 840. The digits at the very end show that offsets into it
    // are counted from there.
    large.replace(990, 10, "0123456789");
    byte_source memory = memorySource(reinterpret_cast<const uint8_t*>(large.data()), large.size());
    std::vector<std::pair<off_t, size_t>> reads;
    byte_source recorded = {[&](off_t offset, void* buffer, size_t size) {
                                reads.emplace_back(offset, size);
                                return memory.readAt(offset, buffer, size);
                            },
                            memory.size};
    byte_source keptLarge = withEndsKept(recorded);
    char buffer[16];
    // Three bytes are asked for, but the whole tail of 160 is read.
    EXPECT_EQ(keptLarge.readAt(997, buffer, 3), 3);
    EXPECT_EQ(std::string(buffer, 3), "789");
    // The first bytes of the tail, served without a new read.
    EXPECT_EQ(keptLarge.readAt(840, buffer, 8), 8);
    EXPECT_EQ(keptLarge.readAt(500, buffer, 4), 4);
    // A read past the end is the source's, which gives what there is.
    EXPECT_EQ(keptLarge.readAt(995, buffer, 10), 5);
    EXPECT_EQ(reads, (std::vector<std::pair<off_t, size_t>>{{840, 160}, {500, 4}, {995, 10}}));
}

// With read-ahead a walk of small reads costs one read of the source per
// kReadAheadBytes; the bytes are those of the source, and no unread range
// is ever asked for, also where it is set after bytes were read ahead.
TEST(TagStream, ReadAheadServesSmallReadsAndNeverEntersAnUnreadRange)
{
    std::string content;
    // 3000 groups of 4 bytes make 12000, room for more than two blocks of 4096. The repeating
    // digit changes from group to group.
    for (int i = 0; i < 3000; i++)
        content += std::to_string(i % 10) + "abc";
    byte_source memory = memorySource(reinterpret_cast<const uint8_t*>(content.data()), content.size());
    std::vector<std::pair<off_t, size_t>> reads;
    byte_source recorded = {[&](off_t offset, void* buffer, size_t size) {
                                reads.emplace_back(offset, size);
                                return memory.readAt(offset, buffer, size);
                            },
                            memory.size};
    constexpr off_t kAhead = TagStream::kReadAheadBytes;
    TagStream stream(recorded);
    stream.setReadAhead(true);
    auto readAt = [&](long offset, unsigned long count) {
        stream.seek(offset, TagLib::IOStream::Beginning);
        return text(stream.readBlock(count));
    };
    using reads_list = std::vector<std::pair<off_t, size_t>>;

    // 50 reads of 8 bytes, all within the first 4096, cost the source a single read.
    for (long offset = 0; offset < 400; offset += 8)
        EXPECT_EQ(readAt(offset, 8), content.substr(static_cast<size_t>(offset), 8));
    EXPECT_EQ(reads, (reads_list{{0, kAhead}}));

    reads.clear();
    long end = static_cast<long>(content.size());
    // Near the end the block read ahead shrinks to the 100 bytes left, and the next read, cut to
    // 10 bytes, is served from it.
    EXPECT_EQ(readAt(end - 100, 8), content.substr(static_cast<size_t>(end - 100), 8));
    EXPECT_EQ(readAt(end - 10, 20), content.substr(static_cast<size_t>(end - 10)));
    EXPECT_EQ(reads, (reads_list{{end - 100, 100}}));

    reads.clear();
    stream.setUnread({{5000, 1000}});
    // Reading ahead stops at 5000, so only 10 bytes are asked for. Behind the range, at 6000, the
    // full block is read again.
    EXPECT_EQ(readAt(4990, 20), content.substr(4990, 10) + std::string(10, '\0'));
    EXPECT_EQ(readAt(6000, 10), content.substr(6000, 10));
    EXPECT_EQ(reads, (reads_list{{4990, 10}, {6000, kAhead}}));

    reads.clear();
    // The new range lies within the bytes read ahead from 6000 on, so those have to be dropped and
    // read anew around it.
    stream.setUnread({{6100, 10}});
    EXPECT_EQ(readAt(6095, 20), content.substr(6095, 5) + std::string(10, '\0') + content.substr(6110, 5));
    // Two half-open spans overlap when each starts before the other ends; no read may do so with
    // 6100 to 6110.
    for (const auto& [offset, size] : reads)
        EXPECT_FALSE(offset < 6110 && offset + static_cast<off_t>(size) > 6100) << offset;

    reads.clear();
    stream.setReadAhead(false);
    // With reading ahead off, the source is asked for exactly the 8 bytes wanted.
    EXPECT_EQ(readAt(100, 8), content.substr(100, 8));
    EXPECT_EQ(reads, (reads_list{{100, 8}}));
}
