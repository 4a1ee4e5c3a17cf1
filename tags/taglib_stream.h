// The stream that TagLib reads tags through: positioned reads of the file
// that stampel has open (or of bytes in memory), never a write.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <taglib/tfile.h>
#include <taglib/tiostream.h>

#include "platform/storage/file.h"

// Where a stream's bytes come from. `readAt` reads up to `size` bytes at
// `offset` into `buffer` and returns the count read (short only at the
// end) or a negative status; `size` is the count of bytes there are.
struct byte_source {
    std::function<ssize_t(off_t offset, void* buffer, size_t size)> readAt;
    off_t size;
};

// The bytes of the open `file`, which must outlive the source; a file
// whose size cannot be had gives none.
byte_source fileSource(const BFile& file);

// The `size` bytes at `bytes`, which must outlive the source.
byte_source memorySource(const uint8_t* bytes, size_t size);

constexpr off_t kKeptHeadBytes = 10;   // an ID3v2 tag header
constexpr off_t kKeptTailBytes = 160;  // an APEv2 footer and an ID3v1 trailer

// `source` with its first kKeptHeadBytes and last `tailBytes` read once,
// when first asked for, and kept: the tag readers ask for the same few
// bytes of each end again and again. Reads that lie wholly in a kept end
// are served from it; all others go to `source`.
byte_source withEndsKept(byte_source source, off_t tailBytes = kKeptTailBytes);

// A span of a source's bytes.
struct byte_range {
    off_t offset;
    off_t length;

    bool operator==(const byte_range&) const = default;
};

// A read-only TagLib stream over a source. Ranges can be marked unread:
// they read as zero bytes and the source is never asked for them. The
// write operations change nothing, and readOnly() says so, so that TagLib
// never tries to save through it.
class TagStream final : public TagLib::IOStream {
public:
    explicit TagStream(byte_source source);

    // Makes `ranges` read as zero bytes without being read, until the next
    // call; none reads every byte again.
    void setUnread(std::vector<byte_range> ranges);

    // While on, a read of fewer than kReadAheadBytes asks the source for
    // kReadAheadBytes at once (fewer before an unread range or the end) and
    // the reads that follow within them are served from memory: for
    // TagLib's readers that walk a file's structure a few bytes at a time
    // (MP4 atoms, ASF objects).
    // Only for a stream whose unread ranges hold every byte that may not be
    // read (and are set before the reads they guard).
    void setReadAhead(bool on);

    TagLib::FileName name() const override;
    // Reads up to `length` bytes from the position and moves it on: fewer
    // at the end of the source or where a read of it fails.
    TagLib::ByteVector readBlock(unsigned long length) override;
    void writeBlock(const TagLib::ByteVector& data) override;
    void insert(const TagLib::ByteVector& data, unsigned long start,
                unsigned long replace) override;
    void removeBlock(unsigned long start, unsigned long length) override;
    bool readOnly() const override;
    bool isOpen() const override;
    // Moves the position as fseek would; a position before the start, or
    // one out of range, leaves it where it was.
    void seek(long offset, Position p) override;
    long tell() const override;
    long length() override;
    void truncate(long length) override;

    static constexpr off_t kReadAheadBytes = 4096;

private:
    // Reads the source's bytes [from, to) into `out`, reading ahead as far
    // as `limit` where that is on; false when fewer came.
    bool readSpan(off_t from, off_t to, off_t limit, char* out, off_t* end);
    // Where the first unread range at or behind `offset` begins; the end of
    // the source when none does.
    off_t nextUnread(off_t offset) const;

    byte_source fSource;
    std::vector<byte_range> fUnread;  // sorted by offset
    long fPosition = 0;
    bool fReadAhead = false;
    off_t fAheadStart = 0;
    std::string fAhead;  // the source's bytes from fAheadStart
};

// The TagLib file that TagLib's tag classes read from: `stream`, with no
// tag or audio properties of its own, and never saved.
class StreamFile final : public TagLib::File {
public:
    explicit StreamFile(TagLib::IOStream* stream)
        : TagLib::File(stream)
    {
    }

    TagLib::Tag* tag() const override { return nullptr; }
    TagLib::AudioProperties* audioProperties() const override { return nullptr; }
    bool save() override { return false; }
};
