// Read-only files over the node handle's descriptor and pread. The
// position is kept here, so that a failed seek changes nothing, and so
// are the file's two ends, which every reader of a file asks for: the tag
// readers, the trailer search and the stream analysis each ask for the
// first and the last bytes in their own sizes, and are served from one
// read of each end.
#include "platform/storage/file.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

namespace {

// A spare buffer of each end for the next file this thread opens: every
// file of a walk needs both, and the heap's blocks of that size cost more
// than the rest of keeping the ends.
thread_local std::unique_ptr<char[]> tSpareHead;
thread_local std::unique_ptr<char[]> tSpareTail;

// Sets `buffer`, unless it was set before, to `capacity` bytes, uncleared:
// the spare, when there is one.
void takeBuffer(std::unique_ptr<char[]>* buffer, std::unique_ptr<char[]>* spare,
                size_t capacity)
{
    if (*buffer != nullptr)
        return;
    *buffer = *spare != nullptr ? std::move(*spare) : std::unique_ptr<char[]>(new char[capacity]);
}

// Keeps `buffer` as the spare when there is none.
void giveBack(std::unique_ptr<char[]>* buffer, std::unique_ptr<char[]>* spare)
{
    if (*spare == nullptr)
        *spare = std::move(*buffer);
    buffer->reset();
}

}  // namespace

BFile::BFile()
    : fStatus(statusFromErrno(EBADF))
{
}

BFile::~BFile()
{
    Unset();
}

status_t BFile::SetTo(const BEntry* entry, uint32_t openMode)
{
    Unset();
    if (openMode != B_READ_ONLY)
        return fStatus = statusFromErrno(EINVAL);
    std::shared_ptr<NodeHandle> node;
    status_t status = entry->GetNodeHandle(&node);
    if (status == B_OK)
        status = node->OpenForReading(&fFd, &fOwnsFd);
    if (status != B_OK)
        return fStatus = status;
    fNode = std::move(node);
    fNode->SetOpenFile(fFd);
    fPosition = 0;
    // What fstat said when the node was checked: the open file is that
    // very node.
    fSize = fNode->Stat().st_size;
    // The readers jump from end to end: read-ahead would read the middle
    // of every small file from the disk for nobody (a cold run over 40 KiB
    // files reads some 38 KiB of each without this call, 14 with it).
    posix_fadvise(fFd, 0, 0, POSIX_FADV_RANDOM);
    return fStatus = B_OK;
}

status_t BFile::InitCheck() const
{
    return fStatus;
}

void BFile::Unset()
{
    if (fNode != nullptr && fNode->OpenFile() == fFd)
        fNode->SetOpenFile(-1);
    fNode.reset();
    if (fFd >= 0 && fOwnsFd)
        close(fFd);
    fFd = -1;
    fOwnsFd = false;
    fPosition = 0;
    fSize = 0;
    giveBack(&fHead.buffer, &tSpareHead);
    giveBack(&fTail.buffer, &tSpareTail);
    fHead = kept_bytes{};
    fTail = kept_bytes{};
    fStatus = statusFromErrno(EBADF);
}

ssize_t BFile::ReadFromFile(off_t position, char* buffer, size_t size) const
{
    size_t done = 0;
    while (done < size) {
        ssize_t count = pread(fFd, buffer + done, size - done,
                              position + static_cast<off_t>(done));
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            return done > 0 ? static_cast<ssize_t>(done) : statusFromErrno(errno);
        if (count == 0)
            break;
        done += static_cast<size_t>(count);
    }
    return static_cast<ssize_t>(done);
}

// Where the first byte of `kept` lies in its buffer.
const char* BFile::KeptBytes(const kept_bytes& kept) const
{
    if (&kept == &fHead)
        return kept.buffer.get();
    return kept.buffer.get() + kKeptTailBytes - kept.size;
}

// The end that holds the byte at `position`, or null.
const BFile::kept_bytes* BFile::KeptRunAt(off_t position) const
{
    for (const kept_bytes* kept : {&fHead, &fTail}) {
        if (position >= kept->start && position < kept->End())
            return kept;
    }
    return nullptr;
}

// Copies what the ends hold from `position` on; returns the count.
size_t BFile::CopyKept(off_t position, char* out, size_t size) const
{
    const kept_bytes* kept = KeptRunAt(position);
    if (kept == nullptr)
        return 0;
    size_t count = std::min(size, static_cast<size_t>(kept->End() - position));
    memcpy(out, KeptBytes(*kept) + (position - kept->start), count);
    return count;
}

// Grows the head by the `size` bytes from `position` when they start at
// its end, up to kKeptHeadBytes in all and never into the tail. Only what
// was asked for is read: a reader may leave bytes unread on purpose (a
// cover in a tag). True when `position` is kept now.
bool BFile::KeepHeadAt(off_t position, size_t size) const
{
    off_t from = fHead.End();
    off_t limit = std::min(kKeptHeadBytes, fTail.size == 0 ? fSize : fTail.start);
    off_t to = std::min(position + static_cast<off_t>(size), limit);
    if (position != from || to <= from)
        return false;
    takeBuffer(&fHead.buffer, &tSpareHead, kKeptHeadBytes);
    ssize_t count = ReadFromFile(from, fHead.buffer.get() + fHead.size,
                                 static_cast<size_t>(to - from));
    fHead.size += static_cast<size_t>(std::max<ssize_t>(count, 0));
    return position < fHead.End();
}

// Grows the tail down over the `size` bytes from `position` when they
// reach its start (the end of the file, before the first read), within
// the last kKeptTailBytes of the file and never into the head. True when
// `position` is kept now.
bool BFile::KeepTailAt(off_t position, size_t size) const
{
    off_t to = fTail.size == 0 ? fSize : fTail.start;
    if (position + static_cast<off_t>(size) < to || position < fSize - kKeptTailBytes
        || position < fHead.End() || position >= to)
        return false;
    takeBuffer(&fTail.buffer, &tSpareTail, kKeptTailBytes);
    // Read into place in front of what is kept; bytes missing in the
    // middle would leave a hole in the tail.
    size_t count = static_cast<size_t>(to - position);
    char* into = fTail.buffer.get() + kKeptTailBytes - fTail.size - count;
    if (ReadFromFile(position, into, count) != static_cast<ssize_t>(count))
        return false;
    fTail.size += count;
    fTail.start = position;
    return true;
}

ssize_t BFile::ReadAt(off_t position, void* buffer, size_t size) const
{
    if (fFd < 0)
        return fStatus;
    if (position < 0)
        return statusFromErrno(EINVAL);
    if (position >= fSize)
        return 0;
    size = static_cast<size_t>(std::min<off_t>(static_cast<off_t>(size), fSize - position));
    char* out = static_cast<char*>(buffer);
    size_t done = 0;
    while (done < size) {
        off_t at = position + static_cast<off_t>(done);
        size_t left = size - done;
        size_t copied = CopyKept(at, out + done, left);
        if (copied > 0) {
            done += copied;
            continue;
        }
        if (KeepHeadAt(at, left) || KeepTailAt(at, left))
            continue;
        // Between the ends: read as asked, up to the tail.
        if (fTail.size != 0 && at < fTail.start)
            left = std::min(left, static_cast<size_t>(fTail.start - at));
        ssize_t count = ReadFromFile(at, out + done, left);
        if (count < 0)
            return done > 0 ? static_cast<ssize_t>(done) : count;
        done += static_cast<size_t>(count);
        if (static_cast<size_t>(count) < left)
            break;
    }
    return static_cast<ssize_t>(done);
}

std::span<const uint8_t> BFile::KeptAt(off_t position, size_t size) const
{
    if (fFd < 0 || position < 0 || position >= fSize)
        return {};
    off_t end = position + std::min<off_t>(static_cast<off_t>(size), fSize - position);
    // ReadAt's walk over the range, keeping what it would keep, up to the
    // first bytes it would read without keeping them.
    off_t at = position;
    while (at < end) {
        if (const kept_bytes* kept = KeptRunAt(at))
            at = kept->End();
        else if (!KeepHeadAt(at, static_cast<size_t>(end - at))
                 && !KeepTailAt(at, static_cast<size_t>(end - at)))
            return {};
    }
    const kept_bytes* kept = KeptRunAt(position);
    if (kept == nullptr || end > kept->End())
        return {};
    const char* bytes = KeptBytes(*kept) + (position - kept->start);
    return {reinterpret_cast<const uint8_t*>(bytes), static_cast<size_t>(end - position)};
}

ssize_t BFile::Read(void* buffer, size_t size)
{
    ssize_t count = ReadAt(fPosition, buffer, size);
    if (count > 0)
        fPosition += count;
    return count;
}

off_t BFile::Seek(off_t position, uint32_t seekMode)
{
    if (fFd < 0)
        return fStatus;
    off_t base;
    switch (seekMode) {
        case SEEK_SET:
            base = 0;
            break;
        case SEEK_CUR:
            base = fPosition;
            break;
        case SEEK_END: {
            status_t status = GetSize(&base);
            if (status != B_OK)
                return status;
            break;
        }
        default:
            return statusFromErrno(EINVAL);
    }
    if (position < -base || position > INT64_MAX - base)
        return statusFromErrno(EINVAL);
    fPosition = base + position;
    return fPosition;
}

off_t BFile::Position() const
{
    return fFd < 0 ? fStatus : fPosition;
}

status_t BFile::GetSize(off_t* size) const
{
    if (fFd < 0)
        return fStatus;
    *size = fSize;
    return B_OK;
}
