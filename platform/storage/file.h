// Files opened for reading, as a positioned byte stream. The tool never
// writes a file's content, so this layer offers no way to.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "platform/storage/descriptors.h"
#include "platform/storage/entry.h"
#include "platform/support/status.h"

constexpr uint32_t B_READ_ONLY = 0;

class BFile {
public:
    // A closed file: InitCheck fails until SetTo succeeds.
    BFile();
    ~BFile();
    BFile(const BFile&) = delete;
    BFile& operator=(const BFile&) = delete;

    // Opens the regular file that `entry` names, read-only: the node the
    // entry checked (its node handle), never the name again; a link, a
    // directory or any other kind of node fails and is not opened.
    // `openMode` must be B_READ_ONLY. While the file is open, the nodes made
    // on the entry reach their attributes through it.
    status_t SetTo(const BEntry* entry, uint32_t openMode);
    status_t InitCheck() const;
    // Closes the file; it is closed on destruction too.
    void Unset();

    // Reads up to `size` bytes from the position and moves it on; returns
    // the count read (less only at the end of the file, its size when it
    // was checked) or an error.
    ssize_t Read(void* buffer, size_t size);
    // Reads up to `size` bytes from `position`, leaving the position alone.
    // The file's first and last bytes, where every reader of a file looks
    // (tags, trailers, the first and last frames), are read from the file
    // once and kept while it is open: up to kKeptHeadBytes from the start
    // and kKeptTailBytes before the end, each end growing as readers ask
    // for the bytes next to it. No byte is read that was not asked for,
    // and none of the ends twice.
    ssize_t ReadAt(off_t position, void* buffer, size_t size) const;
    // The bytes ReadAt(position, ..., size) would give, without a copy, when
    // one of the kept ends holds them all once ReadAt's keeping has run (the
    // same reads of the file as ReadAt); empty when they lie elsewhere or
    // across both ends, which ReadAt then reads. The view is valid while
    // the file is open: the ends only grow, in place.
    std::span<const uint8_t> KeptAt(off_t position, size_t size) const;
    // Moves the position as lseek does with `seekMode` (SEEK_SET, SEEK_CUR,
    // SEEK_END); returns the new position or an error, which leaves the
    // position where it was.
    off_t Seek(off_t position, uint32_t seekMode);
    off_t Position() const;
    // The size the file had when it was checked: every reader of one
    // handling then sees the same file, and asking costs no system call.
    status_t GetSize(off_t* size) const;

    static constexpr off_t kKeptHeadBytes = 65536;
    static constexpr off_t kKeptTailBytes = 65536;

private:
    // A run of the file's bytes read once: [start, start + size), in a
    // buffer of the most the run may grow to (kKeptHeadBytes or
    // kKeptTailBytes), never cleared, since only bytes read are kept, and
    // handed on to the next file the thread opens. The head fills its
    // buffer from the front, the tail, which grows down, from the back.
    struct kept_bytes {
        off_t start = 0;
        std::unique_ptr<char[]> buffer;
        size_t size = 0;

        off_t End() const { return start + static_cast<off_t>(size); }
    };

    size_t CopyKept(off_t position, char* out, size_t size) const;
    const kept_bytes* KeptRunAt(off_t position) const;
    const char* KeptBytes(const kept_bytes& kept) const;
    bool KeepHeadAt(off_t position, size_t size) const;
    bool KeepTailAt(off_t position, size_t size) const;
    ssize_t ReadFromFile(off_t position, char* buffer, size_t size) const;

    std::shared_ptr<NodeHandle> fNode;
    int fFd = -1;
    // False when fFd is the node handle's own descriptor, which closes
    // with the handle.
    bool fOwnsFd = false;
    off_t fPosition = 0;
    off_t fSize = 0;
    status_t fStatus;
    // The file's first bytes (start 0) and last bytes (up to fSize), which
    // never overlap.
    mutable kept_bytes fHead;
    mutable kept_bytes fTail;
};
