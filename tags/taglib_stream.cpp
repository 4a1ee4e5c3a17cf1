// TagLib's view of a file: its reads go to BFile::ReadAt (or to memory),
// with the position kept here, so that the file stampel opened read-only
// is the only one TagLib ever sees.
#include "tags/taglib_stream.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <string>

// The size is taken once, here, so a file that grows or shrinks later still has this size for the
// stream. The file is captured by reference.
byte_source fileSource(const BFile& file)
{
    off_t size = 0;
    // With size 0, TagStream::readBlock returns before it asks the source for anything.
    if (file.GetSize(&size) != B_OK)
        size = 0;
    return {[&file](off_t offset, void* buffer, size_t count) {
                return file.ReadAt(offset, buffer, count);
            },
            size};
}

byte_source memorySource(const uint8_t* bytes, size_t size)
{
    return {[bytes, size](off_t offset, void* buffer, size_t count) -> ssize_t {
                // The sign is tested first, because the cast would turn a negative offset into a
                // huge one.
                if (offset < 0 || static_cast<size_t>(offset) >= size)
                    return 0;
                size_t available = std::min(count, size - static_cast<size_t>(offset));
                memcpy(buffer, bytes + offset, available);
                return static_cast<ssize_t>(available);
            },
            static_cast<off_t>(size)};
}

namespace {

// One end of a source, read on first use.
struct kept_bytes {
    // `end` is exclusive. Both are set by withEndsKept before the first request.
    off_t start = 0;
    off_t end = 0;
    bool read = false;
    std::string bytes;

    // Copies [offset, offset + count) to `buffer` when it lies in this end,
    // reading the end first; returns the count copied, or -1 when the
    // request is not this end's.
    ssize_t serve(const byte_source& source, off_t offset, void* buffer, size_t count)
    {
        // Only requests wholly inside are taken: for a head that ends at 10, 4 bytes at 8 would
        // reach 12 and are refused.
        if (offset < start || offset + static_cast<off_t>(count) > end)
            return -1;
        if (!read) {
            bytes.resize(static_cast<size_t>(end - start));
            ssize_t got = source.readAt(start, bytes.data(), bytes.size());
            // A short or failed read is kept as it came. `read` is set either way, so the source
            // is asked once and later requests get what there is.
            bytes.resize(got > 0 ? static_cast<size_t>(got) : 0);
            read = true;
        }
        size_t skip = static_cast<size_t>(offset - start);
        // Fewer bytes may have come than the end spans, so `skip` can lie behind them; then
        // nothing is copied.
        size_t available = skip < bytes.size() ? std::min(count, bytes.size() - skip) : 0;
        memcpy(buffer, bytes.data() + skip, available);
        return static_cast<ssize_t>(available);
    }
};

}  // namespace

byte_source withEndsKept(byte_source source, off_t tailBytes)
{
    struct ends {
        byte_source source;
        kept_bytes head;
        kept_bytes tail;
    };
    // Shared, because a std::function can be copied: each copy of the returned source then uses
    // the same kept bytes.
    auto kept = std::make_shared<ends>();
    kept->head.end = std::min(kKeptHeadBytes, source.size);
    // For a source shorter than `tailBytes` the tail is all of it and overlaps the head: 36 - 160
    // is raised to 0.
    kept->tail.start = std::max<off_t>(source.size - tailBytes, 0);
    kept->tail.end = source.size;
    off_t size = source.size;
    kept->source = std::move(source);
    return {[kept](off_t offset, void* buffer, size_t count) {
                // The head is tried first, so it wins where the two overlap. Only a negative
                // result passes the request on; 0 is an answer.
                ssize_t served = kept->head.serve(kept->source, offset, buffer, count);
                if (served < 0)
                    served = kept->tail.serve(kept->source, offset, buffer, count);
                return served >= 0 ? served : kept->source.readAt(offset, buffer, count);
            },
            size};
}

TagStream::TagStream(byte_source source)
    : fSource(std::move(source))
{
}

void TagStream::setUnread(std::vector<byte_range> ranges)
{
    // readBlock and nextUnread walk the ranges in one pass and stop at the first that lies far
    // enough on, which needs this order.
    std::sort(ranges.begin(), ranges.end(), [](const byte_range& a, const byte_range& b) {
        return a.offset < b.offset;
    });
    fUnread = std::move(ranges);
    // What was read ahead may lie in a range now unread.
    fAhead.clear();
}

void TagStream::setReadAhead(bool on)
{
    fReadAhead = on;
    fAhead.clear();
}

// The limit for reading ahead. With ranges at 4 and 20, offset 6 gives 20 and offset 21 the size
// of the source.
off_t TagStream::nextUnread(off_t offset) const
{
    for (const byte_range& range : fUnread) {
        if (range.offset >= offset)
            return range.offset;
    }
    return fSource.size;
}

TagLib::FileName TagStream::name() const
{
    return "";
}

bool TagStream::readSpan(off_t from, off_t to, off_t limit, char* out, off_t* end)
{
    off_t aheadEnd = fAheadStart + static_cast<off_t>(fAhead.size());
    bool served = !fAhead.empty() && from >= fAheadStart && to <= aheadEnd;
    // Spans of kReadAheadBytes or more skip the buffer and go straight to the source.
    if (!served && fReadAhead && to - from < kReadAheadBytes) {
        off_t start = from;
        // Never less than the span itself and never beyond `limit`: from 4990 to 5000 with the
        // limit at 5000, just 10 bytes are read.
        off_t stop = std::max(to, std::min(from + kReadAheadBytes, limit));
        fAhead.resize(static_cast<size_t>(stop - start));
        ssize_t count = fSource.readAt(start, fAhead.data(), fAhead.size());
        fAhead.resize(static_cast<size_t>(std::max<ssize_t>(count, 0)));
        fAheadStart = start;
        aheadEnd = start + static_cast<off_t>(fAhead.size());
        served = true;
    }
    if (served) {
        // What was read ahead can end before `to` when the source gave less; `*end` then tells how
        // far the bytes reach.
        off_t copied = std::min(to, aheadEnd) - from;
        memcpy(out, fAhead.data() + (from - fAheadStart), static_cast<size_t>(std::max<off_t>(copied, 0)));
        *end = from + std::max<off_t>(copied, 0);
        return *end == to;
    }
    ssize_t count = fSource.readAt(from, out, static_cast<size_t>(to - from));
    *end = from + std::max<ssize_t>(count, 0);
    return *end == to;
}

TagLib::ByteVector TagStream::readBlock(unsigned long length)
{
    // seek allows positions past the end, and for those the remaining size below would be negative
    // and turn huge as unsigned.
    if (fPosition >= fSource.size)
        return {};
    // A ByteVector counts in unsigned int.
    off_t start = fPosition;
    off_t end = start + static_cast<off_t>(std::min<unsigned long>(
                            {length, static_cast<unsigned long>(fSource.size - start), UINT_MAX}));
    // Filled with zeros up front, so an unread range needs only to be stepped over.
    TagLib::ByteVector block(static_cast<unsigned int>(end - start), '\0');
    char* out = block.data();
    // The unread ranges stay zero; the bytes between them are read.
    off_t cursor = start;
    bool complete = true;
    for (const byte_range& range : fUnread) {
        off_t rangeEnd = range.offset + range.length;
        // After a short read the loop must stop: stepping over the next range would return zeros
        // for bytes that never came.
        if (!complete || range.offset >= end)
            break;
        if (rangeEnd <= cursor)
            continue;
        // The limit is the start of this range, so reading ahead cannot enter it.
        if (range.offset > cursor)
            complete = readSpan(cursor, range.offset, range.offset, out + (cursor - start), &cursor);
        if (complete)
            cursor = std::min(rangeEnd, end);
    }
    // The block ends before the next unread range, but reading ahead could run into it, hence the
    // limit.
    if (complete && cursor < end)
        readSpan(cursor, end, nextUnread(end), out + (cursor - start), &cursor);
    // Cut to where the bytes stopped, and the position moves by the same count: if 10 of 20 bytes
    // came, the block has 10 and the position is 10 further on.
    block.resize(static_cast<unsigned int>(cursor - start));
    fPosition = cursor;
    return block;
}

// The stream is read-only: writes are refused by doing nothing, and TagLib
// asks readOnly() before it would make any.
void TagStream::writeBlock(const TagLib::ByteVector& /*data*/) {}

void TagStream::insert(const TagLib::ByteVector& /*data*/, unsigned long /*start*/,
                       unsigned long /*replace*/)
{
}

void TagStream::removeBlock(unsigned long /*start*/, unsigned long /*length*/) {}

bool TagStream::readOnly() const
{
    return true;
}

bool TagStream::isOpen() const
{
    return true;
}

void TagStream::seek(long offset, Position p)
{
    long base = p == Beginning ? 0 : p == Current ? fPosition : static_cast<long>(fSource.size);
    long target = 0;
    // The sum is checked for overflow as well as sign. Positions past the end are accepted.
    if (__builtin_add_overflow(base, offset, &target) || target < 0)
        return;
    fPosition = target;
}

long TagStream::tell() const
{
    return fPosition;
}

long TagStream::length()
{
    return static_cast<long>(fSource.size);
}

void TagStream::truncate(long /*length*/) {}
