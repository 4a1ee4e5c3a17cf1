// The walk as a loop over a stack of levels, one per directory between
// the root and the member being visited: recursion on the C stack would
// end at some thousands of levels, and one descriptor per level at the
// process's limit.
#include "platform/storage/tree_walk.h"

#include <dirent.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <utility>
#include <vector>

namespace {

// One directory of the path from the root down to the current member.
struct walk_level {
    std::shared_ptr<DirectoryHandle> directory;  // null while closed
    std::string path;                            // for messages
    std::string canonicalPath;
    dev_t device;
    ino_t inode;
    // Once the level was closed, the names of its members still to visit
    // and, when listing them failed, why (told after the last of them).
    bool listed = false;
    std::vector<std::string> names;
    std::vector<unsigned char> kinds;  // as the directory gave them (DT_)
    size_t nextName = 0;
    status_t listFailure = B_OK;
};

class TreeWalk {
public:
    TreeWalk(const tree_visitor& visitor, size_t openDirectories)
        : fVisitor(visitor),
          fLimit(openDirectories < 3 ? 3 : openDirectories)
    {
    }

    bool Run(const BEntry* root);

private:
    void Push(std::shared_ptr<DirectoryHandle> directory, const std::string& path);
    void Enter(const BEntry& member);
    size_t OpenLevels() const;
    void Leave();
    status_t Reopen(walk_level* level, const DirectoryHandle& below);
    void CloseShallowest();
    void Fail(const std::string& path, status_t status);

    const tree_visitor& fVisitor;
    const size_t fLimit;
    std::vector<walk_level> fLevels;
};

status_t nextName(walk_level* level, std::string* name, unsigned char* kind)
{
    if (!level->listed)
        return level->directory->ReadName(name, kind);
    if (level->nextName < level->names.size()) {
        *kind = level->kinds[level->nextName];
        *name = std::move(level->names[level->nextName++]);
        return B_OK;
    }
    return level->listFailure != B_OK ? level->listFailure : B_ENTRY_NOT_FOUND;
}

bool TreeWalk::Run(const BEntry* root)
{
    std::shared_ptr<DirectoryHandle> directory;
    status_t status = openDirectory(*root, &directory);
    if (status != B_OK) {
        Fail(root->Path(), status);
        return true;
    }
    Push(std::move(directory), root->Path());
    // Kept across members, so that a long name, and the member's path,
    // reuse the room of the one before.
    std::string name;
    BEntry member;
    unsigned char kind;
    while (!fLevels.empty()) {
        walk_level& level = fLevels.back();
        status = nextName(&level, &name, &kind);
        if (status != B_OK) {
            if (status != B_ENTRY_NOT_FOUND)
                Fail(level.path, status);
            Leave();
            continue;
        }
        if (fVisitor.checkFilesLater && kind != DT_DIR && kind != DT_UNKNOWN)
            member.SetToUncheckedMember(level.directory, level.path, name, fVisitor.openMembers);
        else
            member.SetToMember(level.directory, level.path, name, fVisitor.openMembers);
        walk_action action = fVisitor.visit(&member);
        if (action == walk_action::stop)
            return false;
        if (action == walk_action::enter && member.IsDirectory())
            Enter(member);
        // Its node and folder close here, before the walk reads on.
        member.Unset();
    }
    return true;
}

void TreeWalk::Push(std::shared_ptr<DirectoryHandle> directory, const std::string& path)
{
    walk_level level;
    level.path = path;
    level.canonicalPath = directory->CanonicalPath();
    level.device = directory->Stat().st_dev;
    level.inode = directory->Stat().st_ino;
    level.directory = std::move(directory);
    fLevels.push_back(std::move(level));
}

void TreeWalk::Enter(const BEntry& member)
{
    if (OpenLevels() >= fLimit)
        CloseShallowest();
    std::shared_ptr<DirectoryHandle> directory;
    status_t status = openDirectory(member, &directory);
    if (status != B_OK)
        Fail(member.Path(), status);
    else
        Push(std::move(directory), member.Path());
}

size_t TreeWalk::OpenLevels() const
{
    return static_cast<size_t>(std::count_if(fLevels.begin(), fLevels.end(),
        [](const walk_level& level) { return level.directory != nullptr; }));
}

// The open levels are always the root and the levels from some depth
// down to the current one: the shallowest one below the root is closed
// first. So a level that the walk comes back to is either open or the
// parent of the only other open level, which reopens it as "..".
void TreeWalk::CloseShallowest()
{
    for (size_t depth = 1; depth < fLevels.size(); depth++) {
        walk_level& level = fLevels[depth];
        if (level.directory == nullptr)
            continue;
        if (!level.listed) {
            std::string name;
            unsigned char kind;
            status_t status;
            while ((status = level.directory->ReadName(&name, &kind)) == B_OK) {
                level.names.push_back(name);
                level.kinds.push_back(kind);
            }
            if (status != B_ENTRY_NOT_FOUND)
                level.listFailure = status;
            level.listed = true;
        }
        level.directory.reset();
        return;
    }
}

// Ends the current level. A closed parent is reopened from it; when that
// fails, the parent ends, and so does every closed level above it, which
// no descriptor leads to any more.
void TreeWalk::Leave()
{
    walk_level below = std::move(fLevels.back());
    fLevels.pop_back();
    while (!fLevels.empty() && fLevels.back().directory == nullptr) {
        walk_level& level = fLevels.back();
        status_t status = below.directory != nullptr ? Reopen(&level, *below.directory)
                                                     : statusFromErrno(ESTALE);
        if (status == B_OK)
            break;
        Fail(level.path, status);
        below = std::move(level);
        fLevels.pop_back();
    }
}

status_t TreeWalk::Reopen(walk_level* level, const DirectoryHandle& below)
{
    std::shared_ptr<DirectoryHandle> directory;
    status_t status = DirectoryHandle::OpenMember(below.Fd(), "..", level->canonicalPath,
                                                  &directory);
    if (status != B_OK)
        return status;
    // Another directory there means the level below was moved since the
    // walk went down: what it would walk now is not the tree it was given.
    if (directory->Stat().st_dev != level->device || directory->Stat().st_ino != level->inode)
        return statusFromErrno(ESTALE);
    level->directory = std::move(directory);
    return B_OK;
}

void TreeWalk::Fail(const std::string& path, status_t status)
{
    if (fVisitor.failed)
        fVisitor.failed(path, status);
}

}  // namespace

bool walkTree(const BEntry* root, const tree_visitor& visitor, size_t openDirectories)
{
    return TreeWalk(visitor, openDirectories).Run(root);
}
