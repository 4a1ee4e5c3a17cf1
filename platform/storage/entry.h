// Entries and directories: names in the file system, never followed
// through a final symbolic link.
#pragma once

#include <dirent.h>
#include <sys/stat.h>

#include <string>

#include "platform/support/constants.h"
#include "platform/support/status.h"

// A named place in the file system. Made from a path, it describes what
// the path names at that moment; a link is taken as the link itself.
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

    // The path the entry was made from (a child's is its directory's path,
    // '/', and its name).
    const std::string& Path() const;
    // The inode and device the entry named when it was looked up.
    const struct stat& Stat() const;

private:
    friend class BDirectory;
    status_t SetToChild(int directoryFd, const std::string& directoryPath,
                        const char* name);
    void TakeLeafName();

    std::string fPath;
    std::string fName;
    struct stat fStat {};
    status_t fStatus;
};

// An open directory whose members are enumerated as entries, without "."
// and "..", in the order the directory gives them.
class BDirectory {
public:
    // Opens `entry` as a directory; a link or a non-directory fails.
    explicit BDirectory(const BEntry* entry);
    ~BDirectory();
    BDirectory(const BDirectory&) = delete;
    BDirectory& operator=(const BDirectory&) = delete;

    status_t InitCheck() const;
    // Sets `entry` to the next member; B_ENTRY_NOT_FOUND after the last,
    // another error when the directory cannot be read.
    status_t GetNextEntry(BEntry* entry);
    // Starts the enumeration again from the first member.
    status_t Rewind();

private:
    DIR* fDir = nullptr;
    std::string fPath;
    status_t fStatus;
};
