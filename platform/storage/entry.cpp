// Entries and directories over lstat, fstatat and readdir.
#include "platform/storage/entry.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

#include "platform/support/path.h"

BEntry::BEntry()
    : fStatus(B_ENTRY_NOT_FOUND)
{
}

BEntry::BEntry(const char* path)
    : fStatus(B_ENTRY_NOT_FOUND)
{
    SetTo(path);
}

status_t BEntry::SetTo(const char* path)
{
    fPath = path;
    fStatus = lstat(path, &fStat) == 0 ? B_OK : statusFromErrno(errno);
    TakeLeafName();
    return fStatus;
}

status_t BEntry::SetToChild(int directoryFd, const std::string& directoryPath,
                            const char* name)
{
    fPath = directoryPath;
    if (fPath.empty() || fPath.back() != '/')
        fPath += '/';
    fPath += name;
    fName = name;
    fStatus = fstatat(directoryFd, name, &fStat, AT_SYMLINK_NOFOLLOW) == 0
        ? B_OK : statusFromErrno(errno);
    return fStatus;
}

// The leaf of a path is its last component; trailing slashes do not count,
// and "." or ".." stand for the real name of the directory they reach.
void BEntry::TakeLeafName()
{
    fName = leafName(fPath);
    if (fName == "." || fName == "..") {
        std::string real = canonicalPath(fPath);
        if (!real.empty())
            fName = leafName(real);
    }
}

status_t BEntry::InitCheck() const
{
    return fStatus;
}

status_t BEntry::GetName(char* buffer) const
{
    if (fName.empty())
        return B_ENTRY_NOT_FOUND;
    size_t length = std::min(fName.size(), B_FILE_NAME_LENGTH - 1);
    memcpy(buffer, fName.data(), length);
    buffer[length] = '\0';
    return B_OK;
}

bool BEntry::IsDirectory() const
{
    return fStatus == B_OK && S_ISDIR(fStat.st_mode);
}

bool BEntry::IsFile() const
{
    return fStatus == B_OK && S_ISREG(fStat.st_mode);
}

bool BEntry::IsSymLink() const
{
    return fStatus == B_OK && S_ISLNK(fStat.st_mode);
}

const std::string& BEntry::Path() const
{
    return fPath;
}

const struct stat& BEntry::Stat() const
{
    return fStat;
}

BDirectory::BDirectory(const BEntry* entry)
    : fStatus(entry->InitCheck())
{
    if (fStatus != B_OK)
        return;
    // O_NOFOLLOW: the entry may have been replaced by a link since it was
    // looked up, and a walk must never leave the tree it was given.
    int fd = open(entry->Path().c_str(),
                  O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        fStatus = statusFromErrno(errno);
        return;
    }
    fDir = fdopendir(fd);
    if (fDir == nullptr) {
        fStatus = statusFromErrno(errno);
        close(fd);
        return;
    }
    fPath = entry->Path();
}

BDirectory::~BDirectory()
{
    if (fDir != nullptr)
        closedir(fDir);
}

status_t BDirectory::InitCheck() const
{
    return fStatus;
}

status_t BDirectory::GetNextEntry(BEntry* entry)
{
    if (fDir == nullptr)
        return fStatus;
    for (;;) {
        errno = 0;
        const dirent* member = readdir(fDir);
        if (member == nullptr)
            return errno != 0 ? statusFromErrno(errno) : B_ENTRY_NOT_FOUND;
        if (strcmp(member->d_name, ".") == 0 || strcmp(member->d_name, "..") == 0)
            continue;
        // A member removed since readdir saw it is still given: its entry
        // then fails InitCheck and is reported like any missing file.
        entry->SetToChild(dirfd(fDir), fPath, member->d_name);
        return B_OK;
    }
}

status_t BDirectory::Rewind()
{
    if (fDir == nullptr)
        return fStatus;
    rewinddir(fDir);
    return B_OK;
}
