// Entries and directories over lstat and the handles of descriptors.h.
#include "platform/storage/entry.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/support/path.h"

namespace {

// joinPath's path of member `name` of `folder`, into `path`: a walk that
// sets one entry to member after member reuses its room.
void assignMemberPath(std::string* path, const std::string& folder, const std::string& name)
{
    path->assign(folder);
    if (path->empty() || path->back() != '/')
        path->push_back('/');
    path->append(name);
}

bool isCheckedNode(const struct stat& opened, const struct stat& checked)
{
    return opened.st_dev == checked.st_dev && opened.st_ino == checked.st_ino
        && (opened.st_mode & S_IFMT) == (checked.st_mode & S_IFMT);
}

}  // namespace

BEntry::BEntry()
    : fStatus(B_ENTRY_NOT_FOUND)
{
}

BEntry::BEntry(const char* path)
    : fStatus(B_ENTRY_NOT_FOUND)
{
    SetTo(path);
}

void BEntry::Reset()
{
    fUnchecked = false;
    fDirectory.reset();
    fNode.reset();
    fNodeStatus = B_OK;
}

void BEntry::Unset()
{
    Reset();
    fStatus = B_ENTRY_NOT_FOUND;
}

status_t BEntry::SetTo(const char* path)
{
    Reset();
    fPath = path;
    fStatus = lstat(path, &fStat) == 0 ? B_OK : statusFromErrno(errno);
    TakeLeafName();
    return fStatus;
}

status_t BEntry::SetToMember(std::shared_ptr<DirectoryHandle> directory,
                             const std::string& directoryPath, const std::string& name,
                             bool openNow)
{
    Reset();
    assignMemberPath(&fPath, directoryPath, name);
    fName = name;
    fDirectory = std::move(directory);
    return CheckMember(openNow);
}

void BEntry::SetToUncheckedMember(std::shared_ptr<DirectoryHandle> directory,
                                  const std::string& directoryPath, const std::string& name,
                                  bool openNow)
{
    Reset();
    assignMemberPath(&fPath, directoryPath, name);
    fName = name;
    fDirectory = std::move(directory);
    fStatus = B_ENTRY_NOT_FOUND;
    fNodeStatus = fStatus;
    fUnchecked = true;
    fOpenWhenChecked = openNow;
}

status_t BEntry::Check()
{
    if (!fUnchecked)
        return fStatus;
    fUnchecked = false;
    return CheckMember(fOpenWhenChecked);
}

// A file's node is opened at once, unless told otherwise, and what the
// entry says of it is what its descriptor says; a directory's only when
// it is asked for, the walk opening it as a directory.
status_t BEntry::CheckMember(bool openNow)
{
    if (openNow) {
        fStatus = NodeHandle::CheckMember(fDirectory->Fd(), fName,
                                          memberCanonicalPath(fDirectory->CanonicalPath(), fName),
                                          &fStat, &fNode);
    } else {
        fStatus = NodeHandle::CheckMemberOnly(fDirectory->Fd(), fName, &fStat);
    }
    fNodeStatus = fStatus;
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

mode_t BEntry::Mode() const
{
    return fStatus == B_OK ? fStat.st_mode : 0;
}

const std::string& BEntry::Path() const
{
    return fPath;
}

// Once: a second open could reach another node, renamed over the name
// since the first. A member's was opened with the entry, but for a
// directory's, which must be the node that was checked.
status_t BEntry::GetNodeHandle(std::shared_ptr<NodeHandle>* handle) const
{
    if (fStatus != B_OK)
        return fStatus;
    if (fNode == nullptr && fNodeStatus == B_OK && fDirectory != nullptr
        && !S_ISDIR(fStat.st_mode)) {
        // Only the node checked: the work given the entry may have been
        // scheduled by that node (FileJobs), as a folder's is entered by it.
        fNodeStatus = NodeHandle::OpenChecked(fDirectory->Fd(), fName.c_str(), fStat,
                                              CanonicalPath(), &fNode);
        if (fNodeStatus == B_OK && !isCheckedNode(fNode->Stat(), fStat)) {
            fNode.reset();
            fNodeStatus = statusFromErrno(ESTALE);
        }
        if (fNodeStatus == B_OK)
            fStat = fNode->Stat();
    } else if (fNode == nullptr && fNodeStatus == B_OK && fDirectory != nullptr) {
        fNodeStatus = NodeHandle::OpenCheckedFolder(fDirectory->Fd(), fName, CanonicalPath(),
                                                    fStat, &fNode);
    } else if (fNode == nullptr && fNodeStatus == B_OK) {
        fNodeStatus = NodeHandle::OpenPath(fPath, &fNode);
    }
    *handle = fNode;
    return fNodeStatus;
}

status_t BEntry::GetStat(struct stat* info) const
{
    if (fStatus == B_OK)
        *info = fStat;
    return fStatus;
}

bool BEntry::IsMember() const
{
    return fDirectory != nullptr;
}

std::string BEntry::CanonicalPath() const
{
    return fDirectory != nullptr ? memberCanonicalPath(fDirectory->CanonicalPath(), fName)
                                 : std::string();
}

status_t openDirectory(const BEntry& entry, std::shared_ptr<DirectoryHandle>* handle)
{
    if (entry.InitCheck() != B_OK)
        return entry.InitCheck();
    if (entry.fDirectory == nullptr)
        return DirectoryHandle::OpenPath(entry.fPath, handle);
    return DirectoryHandle::OpenMember(
        entry.fDirectory->Fd(), entry.fName,
        memberCanonicalPath(entry.fDirectory->CanonicalPath(), entry.fName), handle);
}

BDirectory::BDirectory(const BEntry* entry)
    : fPath(entry->Path())
{
    fStatus = openDirectory(*entry, &fHandle);
}

status_t BDirectory::InitCheck() const
{
    return fStatus;
}

status_t BDirectory::GetNextEntry(BEntry* entry)
{
    if (fHandle == nullptr)
        return fStatus;
    std::string name;
    status_t status = fHandle->ReadName(&name);
    if (status != B_OK)
        return status;
    // A member removed since the directory listed it is still given: its
    // entry then fails InitCheck and is reported like any missing file.
    entry->SetToMember(fHandle, fPath, name);
    return B_OK;
}

status_t BDirectory::Rewind()
{
    if (fHandle == nullptr)
        return fStatus;
    fHandle->Rewind();
    return B_OK;
}
