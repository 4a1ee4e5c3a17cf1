// The watch of the trees. Events are taken as they are read, so that a new
// folder is watched at once and what is made in it next is not missed; the
// batch they build is handed over once the events settle. A folder's path
// is kept per watch only, so memory grows with the folders watched, not
// with the events: the batch's sets are emptied as it is handed over.
#include "tool/tree_watch.h"

#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <chrono>
#include <memory>

#include "platform/storage/descriptors.h"
#include "platform/storage/entry.h"
#include "platform/storage/tree_walk.h"
#include "platform/support/path.h"
#include "tool/inotify_events.h"
#include "tool/stop_signals.h"

namespace {

// IN_ATTRIB is left out on purpose: a change of attributes is no change of
// the content, and the tools' own attribute writes must never come back to
// them as changes to handle. IN_MODIFY is left out too: a file being
// written is taken when it is closed (IN_CLOSE_WRITE), never before.
// IN_CREATE matters for folders only: a new file is taken when closed.
constexpr uint32_t kWatchMask = IN_CLOSE_WRITE | IN_MOVED_FROM | IN_MOVED_TO | IN_CREATE
    | IN_DELETE | IN_DELETE_SELF | IN_MOVE_SELF | IN_DONT_FOLLOW | IN_ONLYDIR | IN_EXCL_UNLINK;

// How long the events must be quiet before a batch is handed over, and the
// most a batch waits while they never are: a change reaches the caller
// within the longer of the two and the caller's own work.
constexpr std::chrono::milliseconds kSettleTime {40};
constexpr std::chrono::milliseconds kLongestBatch {250};

enum class wait_result { readable, timeout, stopped, failed };

// The stop signals blocked but for the wait itself, so that one sent while
// a batch is handled ends the next wait instead of being lost between the
// look at the flag and the wait.
struct signal_masks {
    sigset_t usual;
    sigset_t blocked;
    sigset_t waiting;
};

signal_masks signalMasks()
{
    signal_masks masks;
    pthread_sigmask(SIG_SETMASK, nullptr, &masks.usual);
    masks.blocked = masks.usual;
    addStopSignals(&masks.blocked);
    masks.waiting = masks.usual;
    sigset_t stop;
    sigemptyset(&stop);
    addStopSignals(&stop);
    for (int signal = 1; signal < NSIG; ++signal) {
        if (sigismember(&stop, signal) == 1)
            sigdelset(&masks.waiting, signal);
    }
    return masks;
}

// Waits until `fd` is readable, `timeout` passes (forever when negative)
// or a stop signal comes; another signal's interruption waits on.
wait_result waitReadable(int fd, std::chrono::milliseconds timeout, const signal_masks& masks)
{
    using clock = std::chrono::steady_clock;
    clock::time_point deadline = clock::now() + timeout;
    while (true) {
        pthread_sigmask(SIG_SETMASK, &masks.blocked, nullptr);
        if (stopRequested()) {
            pthread_sigmask(SIG_SETMASK, &masks.usual, nullptr);
            return wait_result::stopped;
        }
        timespec left {};
        if (timeout.count() >= 0) {
            auto remaining = std::chrono::duration_cast<std::chrono::nanoseconds>(
                deadline - clock::now());
            if (remaining.count() < 0)
                remaining = std::chrono::nanoseconds(0);
            left.tv_sec = remaining.count() / 1000000000;
            left.tv_nsec = remaining.count() % 1000000000;
        }
        pollfd watched {fd, POLLIN, 0};
        int ready = ppoll(&watched, 1, timeout.count() >= 0 ? &left : nullptr, &masks.waiting);
        int error = errno;
        pthread_sigmask(SIG_SETMASK, &masks.usual, nullptr);
        if (ready > 0)
            return wait_result::readable;
        if (ready == 0)
            return wait_result::timeout;
        if (error != EINTR) {
            errno = error;
            return wait_result::failed;
        }
    }
}

bool isUnder(const std::string& path, const std::string& folder)
{
    return path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0
        && path[folder.size()] == '/';
}

// Erases `path` and every path under it from `paths`.
void eraseTree(std::set<std::string>* paths, const std::string& path)
{
    paths->erase(path);
    std::string prefix = path + "/";
    auto it = paths->lower_bound(prefix);
    while (it != paths->end() && it->compare(0, prefix.size(), prefix) == 0)
        it = paths->erase(it);
}

}  // namespace

std::string watchLimitAdvice(watch_limit limit)
{
    switch (limit) {
    case watch_limit::watches:
        return "out of inotify watches: raise fs.inotify.max_user_watches "
               "(as root: sysctl fs.inotify.max_user_watches=524288)";
    case watch_limit::instances:
        return "out of inotify instances: raise fs.inotify.max_user_instances "
               "(as root: sysctl fs.inotify.max_user_instances=1024)";
    case watch_limit::none:
        break;
    }
    return "";
}

TreeWatch::TreeWatch()
{
    fFd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fFd < 0) {
        fStatus = statusFromErrno(errno);
        if (errno == EMFILE)
            fLimit = watch_limit::instances;
    }
}

TreeWatch::~TreeWatch()
{
    if (fFd >= 0)
        close(fFd);
}

status_t TreeWatch::InitCheck() const
{
    return fStatus;
}

watch_limit TreeWatch::Limit() const
{
    return fLimit;
}

size_t TreeWatch::WatchedFolders() const
{
    return fFolders.size();
}

status_t TreeWatch::AddTree(const std::string& root)
{
    if (fFd < 0)
        return fStatus;
    std::string path = withoutTrailingSlashes(root);
    BEntry entry(path.c_str());
    if (entry.InitCheck() != B_OK)
        return entry.InitCheck();
    if (!entry.IsDirectory())
        return -ENOTDIR;
    fLimit = watch_limit::none;
    status_t status = WatchTree(path, path, false);
    if (status != B_OK)
        return status;
    if (std::find(fRoots.begin(), fRoots.end(), path) == fRoots.end())
        fRoots.push_back(path);
    return fLimit == watch_limit::watches ? -ENOSPC : B_OK;
}

status_t TreeWatch::WatchTree(const std::string& path, const std::string& root, bool reportFiles)
{
    BEntry entry(path.c_str());
    std::shared_ptr<NodeHandle> node;
    if (!entry.IsDirectory())
        return -ENOTDIR;
    status_t status = entry.GetNodeHandle(&node);
    if (status == B_OK)
        status = WatchFolder(path, root, node->Stat());
    if (status != B_OK)
        return status;
    tree_visitor visitor;
    visitor.visit = [&](BEntry* member) {
        if (member->IsFile() && reportFiles)
            NoteChanged(member->Path());
        if (!member->IsDirectory())
            return walk_action::next;
        std::shared_ptr<NodeHandle> folder;
        status_t watched = member->GetNodeHandle(&folder);
        if (watched == B_OK)
            watched = WatchFolder(member->Path(), root, folder->Stat());
        if (watched == B_OK)
            return walk_action::enter;
        // Out of watches, the folders that came still have their files
        // told; a walk only for the watches ends there.
        if (watched == -ENOSPC)
            return reportFiles ? walk_action::enter : walk_action::stop;
        return walk_action::next;
    };
    walkTree(&entry, visitor);
    return B_OK;
}

// The watch is set by path, so the folder is looked at again once it is
// set: one swapped meanwhile (for a link, or another folder) is not kept.
// The walk itself never leaves the tree (walkTree), whatever the path
// names by then.
status_t TreeWatch::WatchFolder(const std::string& path, const std::string& root,
                                const struct stat& checked)
{
    int watch = inotify_add_watch(fFd, path.c_str(), kWatchMask);
    if (watch < 0) {
        int error = errno;
        if (error == ENOSPC) {
            fLimit = watch_limit::watches;
            fBatchLimit = watch_limit::watches;
        }
        return statusFromErrno(error);
    }
    struct stat now {};
    if (lstat(path.c_str(), &now) != 0 || now.st_dev != checked.st_dev
        || now.st_ino != checked.st_ino) {
        if (fFolders.count(watch) == 0)
            inotify_rm_watch(fFd, watch);
        return -ESTALE;
    }
    fFolders[watch] = {path, root};
    if (fSeen != nullptr)
        fSeen->insert(watch);
    return B_OK;
}

// Forgets the folders at and under `path` but those leaving it: a folder
// made where one just left is another folder.
void TreeWatch::ForgetFolders(const std::string& path)
{
    std::erase_if(fFolders, [&](const auto& entry) {
        const folder_watch& folder = entry.second;
        bool gone = !folder.leaving && (folder.path == path || isUnder(folder.path, path));
        if (gone)
            inotify_rm_watch(fFd, entry.first);
        return gone;
    });
}

void TreeWatch::ForgetLeaving(uint32_t cookie)
{
    std::erase_if(fFolders, [&](const auto& entry) {
        bool gone = entry.second.leaving && entry.second.cookie == cookie;
        if (gone)
            inotify_rm_watch(fFd, entry.first);
        return gone;
    });
}

void TreeWatch::MarkLeaving(const std::string& path, uint32_t cookie)
{
    for (auto& [watch, folder] : fFolders) {
        if (!folder.leaving && (folder.path == path || isUnder(folder.path, path))) {
            folder.leaving = true;
            folder.cookie = cookie;
        }
    }
}

void TreeWatch::RenameLeaving(uint32_t cookie, const std::string& from, const std::string& to,
                              const std::string& root)
{
    for (auto& [watch, folder] : fFolders) {
        if (folder.leaving && folder.cookie == cookie) {
            folder.path = to + folder.path.substr(from.size());
            folder.root = root;
            folder.leaving = false;
        }
    }
}

void TreeWatch::TakeEvents(const uint8_t* bytes, size_t length)
{
    for (const inotify_record& record : parseInotifyEvents(bytes, length))
        TakeEvent(record.watch, record.mask, record.cookie, record.name);
}

void TreeWatch::TakeEvent(int watch, uint32_t mask, uint32_t cookie, const std::string& name)
{
    if (mask & IN_Q_OVERFLOW) {
        fOverflowed = true;
        return;
    }
    auto it = fFolders.find(watch);
    if (it == fFolders.end())
        return;
    if (mask & IN_IGNORED) {
        fFolders.erase(it);
        return;
    }
    // What happens in a folder that left is reported, if at all, by the
    // walk of where it went.
    if (it->second.leaving)
        return;
    folder_watch folder = it->second;
    if (name.empty()) {
        // A folder's own removal or move is told by its parent's event, but
        // for a root, whose parent is not watched: its tree is gone.
        if ((mask & (IN_DELETE_SELF | IN_MOVE_SELF)) && folder.path == folder.root) {
            NoteRemoved(folder.root);
            ForgetFolders(folder.root);
        }
        return;
    }
    // A name with a slash, or one that would climb out, is no member.
    if (name.find('/') != std::string::npos || name == "." || name == "..")
        return;
    std::string path = folder.path == "/" ? "/" + name : folder.path + "/" + name;
    if (mask & IN_ISDIR)
        TakeFolderEvent(folder, mask, cookie, path);
    else
        TakeFileEvent(mask, path);
}

// A move within the trees is the removal of the old path and the change of
// the new: the old is reported removed at once, and a folder's watches wait,
// leaving, for the other half of the rename, which the kernel queues right
// after the first.
void TreeWatch::TakeFolderEvent(const folder_watch& folder, uint32_t mask, uint32_t cookie,
                                const std::string& path)
{
    if (mask & IN_CREATE) {
        WatchTree(path, folder.root, true);
    } else if (mask & IN_MOVED_FROM) {
        NoteRemoved(path);
        MarkLeaving(path, cookie);
        fMovesOut[cookie] = path;
    } else if (mask & IN_MOVED_TO) {
        auto from = fMovesOut.find(cookie);
        if (from != fMovesOut.end()) {
            RenameLeaving(cookie, from->second, path, folder.root);
            fMovesOut.erase(from);
        }
        // Moved in whole, its files made no event here: they are found.
        WatchTree(path, folder.root, true);
    } else if (mask & IN_DELETE) {
        NoteRemoved(path);
        ForgetFolders(path);
    }
}

void TreeWatch::TakeFileEvent(uint32_t mask, const std::string& path)
{
    if (mask & (IN_CLOSE_WRITE | IN_MOVED_TO))
        NoteChanged(path);
    else if (mask & (IN_MOVED_FROM | IN_DELETE))
        NoteRemoved(path);
}

void TreeWatch::NoteChanged(const std::string& path)
{
    fRemoved.erase(path);
    fChanged.insert(path);
}

void TreeWatch::NoteRemoved(const std::string& path)
{
    eraseTree(&fChanged, path);
    eraseTree(&fRemoved, path);
    fRemoved.insert(path);
}

// Events were lost, the creation of folders among them perhaps: the trees
// are walked again for their watches (a watch already set is given again,
// the same), and the watches of folders that the walk no longer meets go.
void TreeWatch::RewatchAfterOverflow()
{
    std::set<int> seen;
    fSeen = &seen;
    for (const std::string& root : fRoots)
        WatchTree(root, root, false);
    fSeen = nullptr;
    std::erase_if(fFolders, [&](const auto& entry) {
        bool gone = seen.count(entry.first) == 0;
        if (gone)
            inotify_rm_watch(fFd, entry.first);
        return gone;
    });
}

bool TreeWatch::BatchWaiting() const
{
    return !fChanged.empty() || !fRemoved.empty() || !fMovesOut.empty() || fOverflowed;
}

watch_batch TreeWatch::FinishBatch()
{
    // The other half of a rename comes right after the first in the queue:
    // a folder still leaving now left the trees. (Should the other half
    // come later after all, the folder is taken as one moved in.)
    for (const auto& [cookie, path] : fMovesOut)
        ForgetLeaving(cookie);
    fMovesOut.clear();
    watch_batch batch;
    if (fOverflowed) {
        RewatchAfterOverflow();
        std::set<std::string> roots(fRoots.begin(), fRoots.end());
        batch.rescan.assign(roots.begin(), roots.end());
        fOverflowed = false;
    }
    batch.changed.assign(fChanged.begin(), fChanged.end());
    batch.removed.assign(fRemoved.begin(), fRemoved.end());
    batch.limit = fBatchLimit;
    fChanged.clear();
    fRemoved.clear();
    fBatchLimit = watch_limit::none;
    return batch;
}

status_t TreeWatch::ReadAvailable()
{
    alignas(inotify_event) uint8_t buffer[64 * 1024];
    while (true) {
        ssize_t got = read(fFd, buffer, sizeof buffer);
        if (got > 0) {
            TakeEvents(buffer, static_cast<size_t>(got));
            continue;
        }
        if (got == 0 || errno == EAGAIN)
            return B_OK;
        if (errno != EINTR)
            return statusFromErrno(errno);
    }
}

status_t TreeWatch::Run(const std::function<bool(const watch_batch&)>& onBatch)
{
    if (fFd < 0)
        return fStatus;
    signal_masks masks = signalMasks();
    constexpr std::chrono::milliseconds kForever {-1};
    while (true) {
        if (!BatchWaiting()) {
            wait_result waited = waitReadable(fFd, kForever, masks);
            if (waited == wait_result::stopped)
                return B_OK;
            if (waited == wait_result::failed)
                return statusFromErrno(errno);
        }
        using clock = std::chrono::steady_clock;
        clock::time_point deadline = clock::now() + kLongestBatch;
        status_t status = ReadAvailable();
        while (status == B_OK) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - clock::now());
            if (left.count() <= 0)
                break;
            wait_result waited = waitReadable(fFd, std::min(left, kSettleTime), masks);
            if (waited == wait_result::stopped)
                return B_OK;
            if (waited == wait_result::failed)
                return statusFromErrno(errno);
            if (waited == wait_result::timeout)
                break;
            status = ReadAvailable();
        }
        if (status != B_OK)
            return status;
        watch_batch batch = FinishBatch();
        if (!batch.empty() && !onBatch(batch))
            return B_OK;
    }
}
