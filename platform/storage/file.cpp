// Read-only files over the node handle's descriptor and pread. The
// position is kept here, so that every read is one pread call and a
// failed seek changes nothing.
#include "platform/storage/file.h"

#include <unistd.h>

#include <cerrno>
#include <cstdint>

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
        status = node->OpenForReading(&fFd);
    if (status != B_OK)
        return fStatus = status;
    fNode = std::move(node);
    fNode->SetOpenFile(fFd);
    fPosition = 0;
    // What fstat said when the node was checked: the open file is that
    // very node.
    fSize = fNode->Stat().st_size;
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
    if (fFd >= 0)
        close(fFd);
    fFd = -1;
    fPosition = 0;
    fSize = 0;
    fStatus = statusFromErrno(EBADF);
}

ssize_t BFile::ReadAt(off_t position, void* buffer, size_t size) const
{
    if (fFd < 0)
        return fStatus;
    if (position < 0)
        return statusFromErrno(EINVAL);
    size_t done = 0;
    while (done < size) {
        ssize_t count = pread(fFd, static_cast<char*>(buffer) + done,
                              size - done, position + static_cast<off_t>(done));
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
