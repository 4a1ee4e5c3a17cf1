// The descriptors the storage layer works through, so that every
// operation on a node is made on the inode that was checked and a walk
// never goes through a name that may since lead elsewhere.
//
// A node is checked once, through a path-only descriptor (O_PATH, a link
// being the link itself) and what fstat says of it; its type test, its
// opening, its attributes and the device and inode the index records are
// all taken on that descriptor, so a file renamed over the name meanwhile
// is never touched. The entry that names the node opens its handle on
// first use and shares it with the nodes and the file made on it; the
// index store keeps weak references to it.
//
// A directory is open as a descriptor that its members are opened
// relative to (openat, never through a final link), shared by whoever
// reads it and the entries of its members; it closes with the last of
// them.
//
// Both need /proc: a path-only descriptor's attributes are reached, and
// its file is reopened, through /proc/self/fd/N (see xattr.h). Without
// /proc those fail closed, with the system's reason.
#pragma once

#include <dirent.h>
#include <sys/stat.h>

#include <memory>
#include <string>

#include "platform/storage/xattr.h"
#include "platform/support/status.h"

class NodeHandle {
public:
    // Opens member `name` of the directory open as `directoryFd`; the
    // node's canonical path is `canonicalPath` (empty when unknown).
    // B_OK or the system's reason, B_ENTRY_NOT_FOUND when it is gone.
    static status_t OpenMember(int directoryFd, const std::string& name,
                               std::string canonicalPath, std::shared_ptr<NodeHandle>* handle);
    // Opens what `path` names, without following a final link; a path of
    // PATH_MAX bytes or more is opened piece by piece. Its canonical path
    // is left unknown.
    static status_t OpenPath(const std::string& path, std::shared_ptr<NodeHandle>* handle);
    ~NodeHandle();
    NodeHandle(const NodeHandle&) = delete;
    NodeHandle& operator=(const NodeHandle&) = delete;

    // What fstat said of the node when it was opened.
    const struct stat& Stat() const;
    // The absolute path of the node, without links or "..", as the walk
    // that found it knows it; empty when unknown (a node opened by path).
    const std::string& CanonicalPath() const;
    // Where the node's attribute calls go: the file open on the node,
    // while a BFile has one; else a read-only descriptor of a regular file
    // or a directory that the handle reopens through the path-only one on
    // the first call that `mayOpen` and keeps (each call through /proc
    // costs a path lookup, one on a descriptor does not); else the
    // path-only descriptor, which opens nothing: a file's type is read so,
    // and a file that is not audio is never opened.
    xattr_node AttributeNode(bool mayOpen) const;

    // Opens the node for reading into `fd`, owned by the caller: a regular
    // file only (EISDIR for a directory, ELOOP for a link, EINVAL for any
    // other kind), reopened through the path-only descriptor and never by
    // name. B_OK or the system's reason.
    status_t OpenForReading(int* fd) const;
    // For BFile: `fd`, open by OpenForReading, is the node's open file
    // from now on; -1 when it closes.
    void SetOpenFile(int fd);
    int OpenFile() const;

private:
    NodeHandle(int fd, const struct stat& info, std::string canonicalPath);
    static status_t Make(int fd, std::string canonicalPath, std::shared_ptr<NodeHandle>* handle);

    int fPathFd;
    struct stat fStat;
    std::string fCanonicalPath;
    int fOpenFileFd = -1;
    // Opened by the first AttributeNode(true) that needs it.
    mutable int fAttributeFd = -1;
    mutable bool fAttributeFdTried = false;
};

class DirectoryHandle {
public:
    // Opens member `name` of the directory open as `directoryFd` as a
    // directory, never through a link; its canonical path is
    // `canonicalPath` (empty when unknown). B_OK or the system's reason
    // (ENOTDIR for a non-directory, ELOOP for a link).
    static status_t OpenMember(int directoryFd, const std::string& name,
                               std::string canonicalPath,
                               std::shared_ptr<DirectoryHandle>* handle);
    // Opens directory `path` the same way; its canonical path is where
    // the descriptor leads (empty when that cannot be told).
    static status_t OpenPath(const std::string& path, std::shared_ptr<DirectoryHandle>* handle);
    ~DirectoryHandle();
    DirectoryHandle(const DirectoryHandle&) = delete;
    DirectoryHandle& operator=(const DirectoryHandle&) = delete;

    int Fd() const;
    // What fstat said of the directory when it was opened.
    const struct stat& Stat() const;
    const std::string& CanonicalPath() const;

    // Sets `name` to the next member, "." and ".." left out, in the order
    // the directory gives them: B_OK, B_ENTRY_NOT_FOUND after the last,
    // or why the directory cannot be read.
    status_t ReadName(std::string* name);
    // Starts the members again from the first.
    void Rewind();

private:
    DirectoryHandle(int fd, const struct stat& info, std::string canonicalPath);
    static status_t Make(int fd, std::string canonicalPath,
                         std::shared_ptr<DirectoryHandle>* handle);

    int fFd;
    // Made on the first read; it owns fFd from then on.
    DIR* fStream = nullptr;
    struct stat fStat;
    std::string fCanonicalPath;
};

// The canonical path of member `name` of a folder whose canonical path is
// `folder`: empty when that is unknown.
std::string memberCanonicalPath(const std::string& folder, const std::string& name);
