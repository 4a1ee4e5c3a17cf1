// Files opened for reading, as a positioned byte stream. The tool never
// writes a file's content, so this layer offers no way to.
#pragma once

#include <sys/types.h>

#include <cstdint>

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

    // Opens the regular file that `entry` names, read-only; a link, a
    // directory or any other kind of node fails. `openMode` must be
    // B_READ_ONLY.
    status_t SetTo(const BEntry* entry, uint32_t openMode);
    status_t InitCheck() const;
    // Closes the file; it is closed on destruction too.
    void Unset();

    // Reads up to `size` bytes from the position and moves it on; returns
    // the count read (less only at the end of the file) or an error.
    ssize_t Read(void* buffer, size_t size);
    // Reads up to `size` bytes from `position`, leaving the position alone.
    ssize_t ReadAt(off_t position, void* buffer, size_t size) const;
    // Moves the position as lseek does with `seekMode` (SEEK_SET, SEEK_CUR,
    // SEEK_END); returns the new position or an error, which leaves the
    // position where it was.
    off_t Seek(off_t position, uint32_t seekMode);
    off_t Position() const;
    // The size the file had when it was opened: every reader of one
    // handling then sees the same file, and asking costs no system call.
    status_t GetSize(off_t* size) const;

private:
    int fFd = -1;
    off_t fPosition = 0;
    off_t fSize = 0;
    status_t fStatus;
};
