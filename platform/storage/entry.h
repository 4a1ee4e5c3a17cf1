// Entries and directories: names in the file system, never followed
// through a final symbolic link. A directory's members are named relative
// to its open descriptor, so that a folder swapped for a link while a walk
// runs never leads the walk out of its tree (descriptors.h).
#pragma once

#include <sys/stat.h>

#include <memory>
#include <string>

#include "platform/storage/descriptors.h"
#include "platform/support/constants.h"
#include "platform/support/status.h"

// A named place in the file system. Made from a path, it describes what
// the path names at that moment (lstat); made by a directory, it is a
// member of that open directory. A link is taken as the link itself. The
// node it names is opened once (GetNodeHandle; a member's at once, and
// what the entry says of it is that node's fstat): that node, the one
// checked then, is the one every node and file made on the entry uses.
class BEntry {
public:
    BEntry();
    // Looks up `path`; InitCheck fails when its last component is missing.
    explicit BEntry(const char* path);

    // Looks up `path` again; returns the new InitCheck status.
    status_t SetTo(const char* path);
    // B_OK when the entry names something that exists.
    status_t InitCheck() const;

    // Copies the leaf name, NUL-terminated, into `buffer` of
    // B_FILE_NAME_LENGTH bytes; the name is known also for a missing leaf,
    // and only an entry made from nothing fails.
    status_t GetName(char* buffer) const;
    // True for a directory (never for a link to one).
    bool IsDirectory() const;
    // True for a regular file (never for a link to one).
    bool IsFile() const;
    // True for a symbolic link.
    bool IsSymLink() const;
    // The kind and permission bits of what the entry names (st_mode), 0
    // when it names nothing.
    mode_t Mode() const;

    // The path the entry was made from (a member's is its directory's
    // path, '/', and its name), for messages: a member is never reached by
    // it.
    const std::string& Path() const;

    // Sets `handle` to the node the entry names, opened on the first call
    // (a member relative to its directory's descriptor) and the same on
    // every later one; B_OK, or the entry's or the opening's failure.
    status_t GetNodeHandle(std::shared_ptr<NodeHandle>* handle) const;

    // Sets `info` to what the entry says of its node (see the class
    // comment): B_OK, or InitCheck's failure.
    status_t GetStat(struct stat* info) const;
    // True for a member of a directory (SetToMember), whose node is the
    // one its check found (GetStat) once it is opened.
    bool IsMember() const;
    // The absolute path of a member's node, without links or "..", as its
    // directory's walk knows it; empty for an entry made from a path, or
    // when the walk does not know it.
    std::string CanonicalPath() const;

    // For directories and walks: makes the entry member `name` of
    // `directory`, whose path (for messages) is `directoryPath`; returns
    // the new InitCheck status (B_ENTRY_NOT_FOUND when it is gone). With
    // `openNow` false a file's node is only checked, and opened (relative
    // to the directory, compared with the check) on the first
    // GetNodeHandle, for a walk that may need no more of it than its check;
    // that fails with ESTALE when another node stands there by then.
    status_t SetToMember(std::shared_ptr<DirectoryHandle> directory,
                         const std::string& directoryPath, const std::string& name,
                         bool openNow = true);
    // Lets go of the node and the directory, as a new entry would have
    // none, keeping the room of the path and name for the next SetTo or
    // SetToMember; InitCheck then fails.
    void Unset();
    // For a walk that has its files checked on other threads: makes the
    // entry member `name` of `directory` as SetToMember does, but asks
    // nothing of the system yet; the entry says nothing of its node (it is
    // no directory, and InitCheck fails) until Check makes the check.
    void SetToUncheckedMember(std::shared_ptr<DirectoryHandle> directory,
                              const std::string& directoryPath, const std::string& name,
                              bool openNow = true);
    // Makes the check that SetToUncheckedMember left, as SetToMember makes
    // it, on the calling thread; returns the new InitCheck status. Any
    // other entry is as it was, and its InitCheck status is returned.
    status_t Check();
private:
    friend status_t openDirectory(const BEntry& entry, std::shared_ptr<DirectoryHandle>* handle);

    void Reset();
    void TakeLeafName();
    status_t CheckMember(bool openNow);

    std::string fPath;
    std::string fName;
    std::shared_ptr<DirectoryHandle> fDirectory;  // null for an entry made from a path
    // A member checked only becomes what its node's descriptor says once
    // GetNodeHandle opened it, as a member opened at once is from the start.
    mutable struct stat fStat {};
    status_t fStatus;
    // A member's is opened with it; an entry made from a path opens its
    // on the first GetNodeHandle, which a const entry allows.
    mutable std::shared_ptr<NodeHandle> fNode;
    mutable status_t fNodeStatus = B_OK;
    // A member made by SetToUncheckedMember, until Check.
    bool fUnchecked = false;
    bool fOpenWhenChecked = true;
};

// An open directory whose members are enumerated as entries, without "."
// and "..", in the order the directory gives them. Walks of whole trees
// use walkTree (tree_walk.h).
class BDirectory {
public:
    // Opens `entry` as a directory (a member relative to its directory's
    // descriptor); a link or a non-directory fails.
    explicit BDirectory(const BEntry* entry);
    BDirectory(const BDirectory&) = delete;
    BDirectory& operator=(const BDirectory&) = delete;

    status_t InitCheck() const;
    // Sets `entry` to the next member; B_ENTRY_NOT_FOUND after the last,
    // another error when the directory cannot be read.
    status_t GetNextEntry(BEntry* entry);
    // Starts the enumeration again from the first member.
    status_t Rewind();

private:
    std::shared_ptr<DirectoryHandle> fHandle;
    std::string fPath;
    status_t fStatus;
};

// Opens `entry` as a directory into `handle`, as BDirectory does.
status_t openDirectory(const BEntry& entry, std::shared_ptr<DirectoryHandle>* handle);
