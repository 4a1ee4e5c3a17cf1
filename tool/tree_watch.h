// Following trees of folders through inotify: every folder of each tree is
// watched (links never followed), new folders as they come, and what
// changes reaches the caller in batches of paths, each path once, a short
// settle time after the last event so that one copy of a folder is one
// batch. The wait between batches takes no CPU and ends on a stop signal
// (stop_signals.h). Nothing here prints: the tools say what the statuses
// mean (watchLimitAdvice for the kernel's limits).
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/support/status.h"

// A kernel limit that watching ran into.
enum class watch_limit {
    none,
    instances,  // inotify_init1 failed with EMFILE: fs.inotify.max_user_instances
    watches,    // inotify_add_watch failed with ENOSPC: fs.inotify.max_user_watches
};

// What changed in the trees since the last batch, each path in one list
// at most, as its last event left it; sorted. Removals are to be applied
// before changes: a folder removed and made again has its new files in
// `changed`.
struct watch_batch {
    // Files closed after writing, renamed into place (over a file or not),
    // moved in, and the files of folders created or moved in, found as
    // their folder was walked (one found still being written comes again
    // once closed).
    std::vector<std::string> changed;
    // Paths gone (deleted, moved out, or the old name of a move within the
    // trees); a folder's stands for everything that was under it.
    std::vector<std::string> removed;
    // Roots whose events were lost (the queue overflowed): anything under
    // them may have changed.
    std::vector<std::string> rescan;
    // A folder that came in this batch could not be watched for this limit
    // (its files were still reported); none when all were.
    watch_limit limit = watch_limit::none;

    bool empty() const { return changed.empty() && removed.empty() && rescan.empty(); }
};

// The one line that names `limit` and how to raise it, without a newline;
// empty for none.
std::string watchLimitAdvice(watch_limit limit);

class TreeWatch {
public:
    // Opens an inotify instance; InitCheck says whether it could.
    TreeWatch();
    ~TreeWatch();
    TreeWatch(const TreeWatch&) = delete;
    TreeWatch& operator=(const TreeWatch&) = delete;

    // B_OK, or why there is no inotify instance (Limit() names a limit met).
    status_t InitCheck() const;
    // The kernel limit that the instance or the last AddTree ran into.
    watch_limit Limit() const;

    // Watches folder `root` and every folder under it; paths in batches
    // start with `root` as given (trailing slashes dropped). A root removed
    // or moved away is reported removed and watched no more. Returns B_OK,
    // B_ENTRY_NOT_FOUND, -ENOTDIR for anything but a folder (a link to one
    // included), or the watch's failure: -ENOSPC when out of watches
    // (Limit() then says so; the folders watched so far stay watched).
    // Changes are reported from then on: a first pass over the tree made
    // after this call misses none made meanwhile.
    status_t AddTree(const std::string& root);

    // Waits for changes and gives each batch to `onBatch`, which returns
    // whether to go on, until it says no or a stop signal comes. The wait
    // takes the stop signals, the batch's work runs with the signal mask
    // the caller had. Returns B_OK then, or the failure of the wait or the
    // read.
    status_t Run(const std::function<bool(const watch_batch&)>& onBatch);

    // Takes events in inotify's layout as if read from the instance, into
    // the batch the next Run delivers; for events the kernel cannot be made
    // to send on demand (an overflow). Never reads outside the bytes.
    void TakeEvents(const uint8_t* bytes, size_t length);

    // How many folders are watched now. One thread uses a watch at a time.
    size_t WatchedFolders() const;

private:
    struct folder_watch {
        std::string path;
        std::string root;
        // Moved from its path, and its events ignored, until the other half
        // of the rename with this cookie says where to (or the batch ends:
        // it left the trees).
        bool leaving = false;
        uint32_t cookie = 0;
    };

    status_t WatchTree(const std::string& path, const std::string& root, bool reportFiles);
    status_t WatchFolder(const std::string& path, const std::string& root,
                         const struct stat& checked);
    void ForgetFolders(const std::string& path);
    void ForgetLeaving(uint32_t cookie);
    void MarkLeaving(const std::string& path, uint32_t cookie);
    void RenameLeaving(uint32_t cookie, const std::string& from, const std::string& to,
                       const std::string& root);
    void TakeEvent(int watch, uint32_t mask, uint32_t cookie, const std::string& name);
    void TakeFolderEvent(const folder_watch& folder, uint32_t mask, uint32_t cookie,
                         const std::string& path);
    void TakeFileEvent(uint32_t mask, const std::string& path);
    void NoteChanged(const std::string& path);
    void NoteRemoved(const std::string& path);
    void RewatchAfterOverflow();
    status_t ReadAvailable();
    watch_batch FinishBatch();
    bool BatchWaiting() const;

    int fFd = -1;
    status_t fStatus = B_OK;
    watch_limit fLimit = watch_limit::none;
    std::vector<std::string> fRoots;
    std::map<int, folder_watch> fFolders;
    // The batch being gathered.
    std::set<std::string> fChanged;
    std::set<std::string> fRemoved;
    // The folders moved from a path, by the cookie of their rename.
    std::map<uint32_t, std::string> fMovesOut;
    bool fOverflowed = false;
    watch_limit fBatchLimit = watch_limit::none;
    // The watches seen by the walk after an overflow; null otherwise.
    std::set<int>* fSeen = nullptr;
};
