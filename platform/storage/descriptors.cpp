// Node and directory handles over fstatat and openat with O_NOFOLLOW: a
// regular file opened for reading and compared with its check, any other
// node by a path-only (O_PATH) descriptor.
#include "platform/storage/descriptors.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

#include "platform/support/path.h"

namespace {

constexpr int kNodeFlags = O_PATH | O_NOFOLLOW | O_CLOEXEC;
constexpr int kReadFlags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
constexpr int kDirectoryFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// Opens `path` with `flags`, also when it is PATH_MAX bytes or longer,
// which open() refuses: such a path is opened piece by piece, each piece
// below PATH_MAX and ending at a '/', the folders between the pieces as
// path-only descriptors (links among them followed, as the whole path
// would follow them). A descriptor, or -1 with errno set.
int openLongPath(const std::string& path, int flags)
{
    if (path.size() < PATH_MAX)
        return open(path.c_str(), flags);
    int folder = AT_FDCWD;
    size_t start = 0;
    while (path.size() - start >= PATH_MAX) {
        size_t end = path.rfind('/', start + PATH_MAX - 2);
        if (end == std::string::npos || end < start) {
            if (folder != AT_FDCWD)
                close(folder);
            errno = ENAMETOOLONG;
            return -1;
        }
        std::string piece = path.substr(start, end - start + 1);
        int next = openat(folder, piece.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        int error = errno;
        if (folder != AT_FDCWD)
            close(folder);
        if (next < 0) {
            errno = error;
            return -1;
        }
        folder = next;
        // A piece after the first never starts at the root.
        start = path.find_first_not_of('/', end);
        if (start == std::string::npos)
            start = path.size();
    }
    int fd = openat(folder, start < path.size() ? path.c_str() + start : ".", flags);
    int error = errno;
    if (folder != AT_FDCWD)
        close(folder);
    errno = error;
    return fd;
}

// Opens the node of path-only descriptor `fd` for reading: the inode that
// was checked, through /proc, where a name would reach whatever was
// renamed there since, a device node as well. Without /proc this fails,
// and nothing is opened. Callers open only regular files and directories;
// O_NONBLOCK and O_NOCTTY keep any other kind from stalling or taking the
// terminal all the same.
int reopen(int fd)
{
    return open(descriptorPath(fd).c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
}

// The status of descriptor `fd` just opened (-1 with errno set when the
// opening failed), with what fstat says of it in `info`; a descriptor that
// cannot be told about is closed.
status_t checkOpened(int fd, struct stat* info)
{
    if (fd < 0)
        return statusFromErrno(errno);
    if (fstat(fd, info) == 0)
        return B_OK;
    int error = errno;
    close(fd);
    return statusFromErrno(error);
}

bool sameNode(const struct stat& one, const struct stat& other)
{
    return one.st_dev == other.st_dev && one.st_ino == other.st_ino;
}

// Opens `name` of `folder` (a directory's descriptor, or AT_FDCWD for a
// path), which fstatat found to be the regular file `checked`, for
// reading, with what fstat says of it in `info`; -1 when it cannot be
// opened so. Neither a link is followed nor an opening waits: a FIFO or
// device node swapped in between the check and the opening is open for a
// moment and closed unread, as is any other node than the one checked.
int openCheckedFile(int folder, const char* name, const struct stat& checked, struct stat* info)
{
    int fd = openat(folder, name, kReadFlags);
    if (fd < 0)
        return -1;
    if (fstat(fd, info) == 0 && S_ISREG(info->st_mode) && sameNode(*info, checked))
        return fd;
    close(fd);
    return -1;
}

}  // namespace

std::string memberCanonicalPath(const std::string& folder, const std::string& name)
{
    return folder.empty() ? std::string() : joinPath(folder, name);
}

NodeHandle::NodeHandle(opener_key, int fd, bool pathOnly, const struct stat& info,
                       std::string canonicalPath)
    : fFd(fd),
      fPathOnly(pathOnly),
      fStat(info),
      fCanonicalPath(std::move(canonicalPath))
{
}

NodeHandle::~NodeHandle()
{
    if (fAttributeFd >= 0)
        close(fAttributeFd);
    close(fFd);
}

status_t NodeHandle::Make(int fd, std::string canonicalPath, std::shared_ptr<NodeHandle>* handle)
{
    struct stat info;
    status_t status = checkOpened(fd, &info);
    if (status == B_OK)
        *handle = std::make_shared<NodeHandle>(opener_key(), fd, true, info,
                                               std::move(canonicalPath));
    return status;
}

// A regular file is open for reading from the start: its type test, its
// reads and its attributes then all go through the one descriptor, with
// no path lookup. Any other kind, a file that may not be read, or a node
// that is not the one checked any more is taken as it is now by a
// path-only descriptor, which opens nothing.
status_t NodeHandle::OpenChecked(int folder, const char* name, const struct stat& checked,
                                 std::string canonicalPath, std::shared_ptr<NodeHandle>* handle)
{
    if (S_ISREG(checked.st_mode)) {
        struct stat info;
        int fd = openCheckedFile(folder, name, checked, &info);
        if (fd >= 0) {
            *handle = std::make_shared<NodeHandle>(opener_key(), fd, false, info,
                                                   std::move(canonicalPath));
            return B_OK;
        }
    }
    return Make(openat(folder, name, kNodeFlags), std::move(canonicalPath), handle);
}

status_t NodeHandle::CheckMemberOnly(int directoryFd, const std::string& name,
                                     struct stat* info)
{
    if (fstatat(directoryFd, name.c_str(), info, AT_SYMLINK_NOFOLLOW) != 0)
        return statusFromErrno(errno);
    return B_OK;
}

status_t NodeHandle::CheckMember(int directoryFd, const std::string& name,
                                 std::string canonicalPath, struct stat* info,
                                 std::shared_ptr<NodeHandle>* handle)
{
    handle->reset();
    status_t checked = CheckMemberOnly(directoryFd, name, info);
    if (checked != B_OK)
        return checked;
    if (S_ISDIR(info->st_mode))
        return B_OK;
    status_t status = OpenChecked(directoryFd, name.c_str(), *info, std::move(canonicalPath),
                                  handle);
    if (status == B_OK)
        *info = (*handle)->Stat();
    return status;
}

status_t NodeHandle::OpenCheckedFolder(int directoryFd, const std::string& name,
                                       std::string canonicalPath, const struct stat& checked,
                                       std::shared_ptr<NodeHandle>* handle)
{
    std::shared_ptr<NodeHandle> opened;
    status_t status = Make(openat(directoryFd, name.c_str(), kNodeFlags),
                           std::move(canonicalPath), &opened);
    if (status != B_OK)
        return status;
    // Another node there since the check is not the one the entry says.
    if (!sameNode(opened->Stat(), checked)
        || (opened->Stat().st_mode & S_IFMT) != (checked.st_mode & S_IFMT))
        return statusFromErrno(ESTALE);
    *handle = std::move(opened);
    return B_OK;
}

// A path of PATH_MAX bytes or more, which fstatat refuses, is opened
// piece by piece as a path-only descriptor.
status_t NodeHandle::OpenPath(const std::string& path, std::shared_ptr<NodeHandle>* handle)
{
    struct stat checked;
    if (path.size() < PATH_MAX
        && fstatat(AT_FDCWD, path.c_str(), &checked, AT_SYMLINK_NOFOLLOW) == 0)
        return OpenChecked(AT_FDCWD, path.c_str(), checked, std::string(), handle);
    return Make(openLongPath(path, kNodeFlags), std::string(), handle);
}

const struct stat& NodeHandle::Stat() const
{
    return fStat;
}

status_t NodeHandle::StatNow(struct stat* info) const
{
    return fstat(fFd, info) == 0 ? B_OK : statusFromErrno(errno);
}

const std::string& NodeHandle::CanonicalPath() const
{
    return fCanonicalPath;
}

xattr_node NodeHandle::AttributeNode(bool mayOpen) const
{
    if (fOpenFileFd >= 0)
        return {fOpenFileFd, false};
    if (!fPathOnly)
        return {fFd, false};
    if (mayOpen && !fAttributeFdTried) {
        fAttributeFdTried = true;
        if (S_ISREG(fStat.st_mode) || S_ISDIR(fStat.st_mode))
            fAttributeFd = reopen(fFd);
    }
    // A file that may not be read (only written) keeps the /proc calls.
    if (fAttributeFd >= 0)
        return {fAttributeFd, false};
    return {fFd, true};
}

status_t NodeHandle::OpenForReading(int* fd, bool* owned) const
{
    if (!S_ISREG(fStat.st_mode)) {
        int error = S_ISDIR(fStat.st_mode) ? EISDIR : S_ISLNK(fStat.st_mode) ? ELOOP : EINVAL;
        return statusFromErrno(error);
    }
    *owned = fPathOnly;
    *fd = fPathOnly ? reopen(fFd) : fFd;
    return *fd >= 0 ? B_OK : statusFromErrno(errno);
}

void NodeHandle::SetOpenFile(int fd)
{
    fOpenFileFd = fd;
}

int NodeHandle::OpenFile() const
{
    return fOpenFileFd;
}

DirectoryHandle::DirectoryHandle(int fd, const struct stat& info, std::string canonicalPath)
    : fFd(fd),
      fStat(info),
      fCanonicalPath(std::move(canonicalPath))
{
}

DirectoryHandle::~DirectoryHandle()
{
    if (fStream != nullptr)
        closedir(fStream);
    else
        close(fFd);
}

status_t DirectoryHandle::Make(int fd, std::string canonicalPath,
                               std::shared_ptr<DirectoryHandle>* handle)
{
    struct stat info;
    status_t status = checkOpened(fd, &info);
    if (status == B_OK)
        handle->reset(new DirectoryHandle(fd, info, std::move(canonicalPath)));
    return status;
}

status_t DirectoryHandle::OpenMember(int directoryFd, const std::string& name,
                                     std::string canonicalPath,
                                     std::shared_ptr<DirectoryHandle>* handle)
{
    return Make(openat(directoryFd, name.c_str(), kDirectoryFlags), std::move(canonicalPath),
                handle);
}

// The canonical path is read from the descriptor, once per walk: the
// members' paths are built from it, so no member is ever resolved.
status_t DirectoryHandle::OpenPath(const std::string& path,
                                   std::shared_ptr<DirectoryHandle>* handle)
{
    int fd = open(path.c_str(), kDirectoryFlags);
    std::string canonical;
    if (fd >= 0) {
        char target[PATH_MAX];
        ssize_t length = readlink(descriptorPath(fd).c_str(), target, sizeof(target));
        if (length > 0 && length < static_cast<ssize_t>(sizeof(target)) && target[0] == '/')
            canonical.assign(target, static_cast<size_t>(length));
    }
    return Make(fd, std::move(canonical), handle);
}

int DirectoryHandle::Fd() const
{
    return fFd;
}

const struct stat& DirectoryHandle::Stat() const
{
    return fStat;
}

const std::string& DirectoryHandle::CanonicalPath() const
{
    return fCanonicalPath;
}

status_t DirectoryHandle::ReadName(std::string* name, unsigned char* kind)
{
    if (fStream == nullptr) {
        fStream = fdopendir(fFd);
        if (fStream == nullptr)
            return statusFromErrno(errno);
    }
    for (;;) {
        errno = 0;
        const dirent* member = readdir(fStream);
        if (member == nullptr)
            return errno != 0 ? statusFromErrno(errno) : B_ENTRY_NOT_FOUND;
        if (strcmp(member->d_name, ".") != 0 && strcmp(member->d_name, "..") != 0) {
            name->assign(member->d_name);
            if (kind != nullptr)
                *kind = member->d_type;
            return B_OK;
        }
    }
}

void DirectoryHandle::Rewind()
{
    if (fStream != nullptr)
        rewinddir(fStream);
}
