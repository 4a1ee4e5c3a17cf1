// The data home and the checks made before a database is opened there.
#include "platform/sqlite/data_home.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/support/path.h"

namespace {

constexpr const char* kFolderName = "/stampel/";

// True for a value that the XDG rules accept as a base directory.
bool isUsableBase(const char* value)
{
    return value != nullptr && value[0] == '/';
}

// mkdir -p: each missing component is made in turn, so that the reason a
// component cannot be made is the one reported.
status_t makeFolders(const std::string& folder)
{
    struct stat info;
    if (stat(folder.c_str(), &info) == 0)
        return S_ISDIR(info.st_mode) ? B_OK : statusFromErrno(ENOTDIR);
    if (errno != ENOENT)
        return statusFromErrno(errno);
    status_t status = makeFolders(parentFolder(folder));
    if (status != B_OK)
        return status;
    // Another process may make it between the stat and here.
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return statusFromErrno(errno);
    return B_OK;
}

}  // namespace

status_t dataFilePath(const char* fileName, std::string* path)
{
    const char* base = getenv("XDG_DATA_HOME");
    if (isUsableBase(base)) {
        *path = std::string(base) + kFolderName + fileName;
        return B_OK;
    }
    const char* home = getenv("HOME");
    if (!isUsableBase(home))
        return B_ENTRY_NOT_FOUND;
    *path = std::string(home) + "/.local/share" + kFolderName + fileName;
    return B_OK;
}

status_t prepareDataFile(const std::string& path)
{
    std::string folder = parentFolder(path);
    status_t status = makeFolders(folder);
    if (status != B_OK)
        return status;
    // SQLite falls back to read-only, or names a later failed probe, when
    // it cannot open or create a file; asking the system first gives the
    // real reason (a read-only file system, an immutable file or folder).
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return statusFromErrno(errno);
    close(fd);
    // The write-ahead log and its index are files beside the database.
    if (access(folder.c_str(), W_OK | X_OK) != 0)
        return statusFromErrno(errno);
    return B_OK;
}
