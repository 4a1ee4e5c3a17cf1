// The descriptors the storage layer works through, so that every
// operation on a node is made on the inode that was checked and a walk
// never goes through a name that may since lead elsewhere.
//
// A node is checked once, with fstatat (a link being the link itself).
// A regular file is then opened for reading relative to its folder,
// without following a link or waiting, and its descriptor's device, inode
// and kind compared with the check before a byte is read; anything else
// is closed unread. Any other kind of node, and a file that cannot be
// opened so, is opened as a path-only descriptor (O_PATH), which opens
// nothing. The type test, the reads, the attributes and the device and
// inode the index records are all taken on that one descriptor, so a file
// renamed over the name meanwhile is never touched. The entry that names
// the node opens its handle (a directory's on first use) and shares it
// with the nodes and the file made on it; the index store keeps weak
// references to it.
//
// A directory is open as a descriptor that its members are opened
// relative to (openat, never through a final link), shared by whoever
// reads it and the entries of its members; it closes with the last of
// them.
//
// A path-only descriptor needs /proc: its attributes are reached, and its
// file is reopened, through /proc/self/fd/N (see xattr.h). Without /proc
// those fail closed, with the system's reason.
#pragma once

#include <dirent.h>
#include <sys/stat.h>

#include <memory>
#include <string>

#include "platform/storage/xattr.h"
#include "platform/support/status.h"

class NodeHandle {
public:
    // Checks member `name` of the directory open as `directoryFd` into
    // `info` (fstatat, a link not followed) and opens its node into
    // `handle` as the file comment says, `info` then being what the
    // node's descriptor says; a directory's is left null (the walk opens
    // it as a DirectoryHandle), for OpenCheckedFolder to open on demand.
    // The node's canonical path is `canonicalPath` (empty when unknown).
    // B_OK or the system's reason, B_ENTRY_NOT_FOUND when it is gone.
    static status_t CheckMember(int directoryFd, const std::string& name,
                                std::string canonicalPath, struct stat* info,
                                std::shared_ptr<NodeHandle>* handle);
    // Checks member `name` of the directory open as `directoryFd` into
    // `info` (fstatat, a link not followed) and opens nothing. B_OK or the
    // system's reason, B_ENTRY_NOT_FOUND when it is gone.
    static status_t CheckMemberOnly(int directoryFd, const std::string& name, struct stat* info);
    // Opens `name` of `folder` (a directory's descriptor, or AT_FDCWD for
    // a path), which was checked as `checked`, as the file comment says:
    // a regular file for reading when it is still the node checked, else
    // what stands there now as a path-only descriptor. B_OK or the
    // system's reason.
    static status_t OpenChecked(int folder, const char* name, const struct stat& checked,
                                std::string canonicalPath, std::shared_ptr<NodeHandle>* handle);
    // Opens member folder `name`, checked before as `checked`, as a
    // path-only descriptor: ESTALE when another node stands there now.
    static status_t OpenCheckedFolder(int directoryFd, const std::string& name,
                                      std::string canonicalPath, const struct stat& checked,
                                      std::shared_ptr<NodeHandle>* handle);
    // Checks and opens what `path` names as CheckMember does, a directory
    // included, without following a final link; a path of PATH_MAX bytes
    // or more is opened piece by piece, as a path-only descriptor. Its
    // canonical path is left unknown.
    static status_t OpenPath(const std::string& path, std::shared_ptr<NodeHandle>* handle);
private:
    struct opener_key {
        explicit opener_key() = default;
    };

public:
    // For the openers above alone, who hold the key: public so that a
    // handle and its count are one allocation (make_shared).
    NodeHandle(opener_key, int fd, bool pathOnly, const struct stat& info,
               std::string canonicalPath);
    ~NodeHandle();
    NodeHandle(const NodeHandle&) = delete;
    NodeHandle& operator=(const NodeHandle&) = delete;

    // What fstat said of the node when it was opened.
    const struct stat& Stat() const;
    // Sets `info` to what fstat says of the node now; B_OK or the system's
    // reason.
    status_t StatNow(struct stat* info) const;
    // The absolute path of the node, without links or "..", as the walk
    // that found it knows it; empty when unknown (a node opened by path).
    const std::string& CanonicalPath() const;
    // Where the node's attribute calls go: the file open on the node,
    // while a BFile has one; else the node's descriptor when it is open
    // for reading; else a read-only descriptor of a regular file or a
    // directory that the handle reopens through the path-only one on the
    // first call that `mayOpen` and keeps (each call through /proc costs a
    // path lookup, one on a descriptor does not); else the path-only
    // descriptor, which opens nothing.
    xattr_node AttributeNode(bool mayOpen) const;

    // Sets `fd` to a descriptor of the node open for reading: a regular
    // file only (EISDIR for a directory, ELOOP for a link, EINVAL for any
    // other kind), the node's own descriptor (`owned` false: it closes
    // with the handle), or one reopened through the path-only descriptor
    // and never by name (`owned` true: the caller closes it). B_OK or the
    // system's reason.
    status_t OpenForReading(int* fd, bool* owned) const;
    // For BFile: `fd`, from OpenForReading, is the node's open file from
    // now on; -1 when it closes.
    void SetOpenFile(int fd);
    int OpenFile() const;

private:
    static status_t Make(int fd, std::string canonicalPath, std::shared_ptr<NodeHandle>* handle);

    int fFd;
    // True for a path-only descriptor, false for a regular file open for
    // reading.
    bool fPathOnly;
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
    // the directory gives them, and `kind`, when given, to the kind of node
    // the directory says it is (a DT_ value of dirent.h; DT_UNKNOWN when
    // it does not say): B_OK, B_ENTRY_NOT_FOUND after the last, or why the
    // directory cannot be read.
    status_t ReadName(std::string* name, unsigned char* kind = nullptr);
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
