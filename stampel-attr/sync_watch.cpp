// stampel-attr sync --watch. The folders are watched before the first pass,
// so that nothing changed during it is missed; each batch of the watch then
// goes through the same sync as the pass, its files read below the folder
// argument they are in, so that a file synced alone gets what a pass over
// its folder gives it. The index is written after each batch, so queries
// follow the library as it changes.
#include "stampel-attr/sync_watch.h"

#include <cerrno>
#include <cstdio>
#include <map>
#include <set>

#include "platform/index/fs_index.h"
#include "platform/support/path.h"
#include "stampel-attr/commands.h"
#include "stampel-attr/entry_lookup.h"
#include "stampel-attr/index_finish.h"
#include "stampel-attr/progress_line.h"
#include "stampel-attr/shown_text.h"
#include "tool/stop_signals.h"
#include "tool/tool_output.h"
#include "tool/tree_watch.h"

namespace {

class SyncWatch {
public:
    SyncWatch(const std::vector<std::string>& roots, const sync_options& options)
        : fOptions(options), fGiven(roots)
    {
        for (const std::string& root : roots)
            fRoots.push_back(withoutTrailingSlashes(root));
    }

    int Run();

private:
    bool WatchRoots(int* status);
    bool SyncBatch(const watch_batch& batch);
    void SyncChanged(const watch_batch& batch);
    const std::string* RootOf(const std::string& path) const;
    void AdviseOnce(watch_limit limit);
    void FinishBatch();
    void PrintSummary()
    {
        eraseProgressLine();
        fprintf(stderr, "%s\n", syncSummary(fCounts, false).c_str());
    }
    void Note(int status)
    {
        if (status != kExitSuccess)
            fStatus = kExitMissing;
    }

    const sync_options& fOptions;
    // As given, for the first pass; and as the watch's paths begin.
    std::vector<std::string> fGiven;
    std::vector<std::string> fRoots;
    TreeWatch fWatch;
    sync_counts fCounts;
    int fStatus = kExitSuccess;
    bool fAdvised = false;
    bool fIndexFailed = false;
};

// The kernel's limit is told once: the watch goes on with the folders it
// has, and a line per new folder would bury everything else.
void SyncWatch::AdviseOnce(watch_limit limit)
{
    if (limit == watch_limit::none || fAdvised)
        return;
    fAdvised = true;
    fprintf(stderr, "stampel-attr: %s\n", watchLimitAdvice(limit).c_str());
}

// Watches every root, before the first pass looks at any of them. False
// when a root is no folder: a usage error, told with its path, and nothing
// is done.
bool SyncWatch::WatchRoots(int* status)
{
    if (fWatch.InitCheck() != B_OK) {
        if (fWatch.Limit() != watch_limit::none)
            AdviseOnce(fWatch.Limit());
        else
            fprintf(stderr, "stampel-attr: could not watch for changes: %s\n",
                    platform::strerror(fWatch.InitCheck()));
        *status = kExitMissing;
        return true;
    }
    for (const std::string& root : fRoots) {
        status_t added = fWatch.AddTree(root);
        if (added == -ENOTDIR || added == B_ENTRY_NOT_FOUND) {
            fprintf(stderr, "stampel-attr: sync --watch: '%s' is not a folder\n",
                    shownText(root).c_str());
            return false;
        }
        if (added == -ENOSPC)
            AdviseOnce(watch_limit::watches);
        else if (added != B_OK) {
            fprintf(stderr, "stampel-attr: could not watch '%s': %s\n", shownText(root).c_str(),
                    platform::strerror(added));
            *status = kExitMissing;
        }
    }
    return true;
}

// The root that `path`, a path of a batch, lies in; the first given when
// roots nest, as the pass met it first. Null for none.
const std::string* SyncWatch::RootOf(const std::string& path) const
{
    for (const std::string& root : fRoots) {
        if (isAtOrBelow(path, root))
            return &root;
    }
    return nullptr;
}

// The changed files, a root's together, but those of a root rescanned
// whole in this batch.
void SyncWatch::SyncChanged(const watch_batch& batch)
{
    std::map<const std::string*, std::vector<std::string>> byRoot;
    for (const std::string& path : batch.changed) {
        const std::string* root = RootOf(path);
        bool rescanned = false;
        for (const std::string& whole : batch.rescan)
            rescanned = rescanned || isAtOrBelow(path, whole);
        if (root != nullptr && !rescanned)
            byRoot[root].push_back(path);
    }
    for (const auto& [root, paths] : byRoot) {
        if (stopRequested())
            return;
        Note(syncPathsUnder(*root, paths, fOptions, &fCounts));
    }
}

// The index written, and a failure to keep it told once: the store's
// answer names the run's first failure on every later call too.
void SyncWatch::FinishBatch()
{
    fflush(stdout);
    if (fIndexFailed) {
        finishIndexUpdates();
        return;
    }
    if (finishIndexedChanges(kExitSuccess) != kExitSuccess) {
        fIndexFailed = true;
        fStatus = kExitMissing;
    }
}

// One batch: what is gone first (a folder's path stands for what was under
// it), then the trees to sync whole, then the changed files. False once a
// stop signal came: the watch ends.
bool SyncWatch::SyncBatch(const watch_batch& batch)
{
    AdviseOnce(batch.limit);
    for (const std::string& path : batch.removed)
        forgetRemovedPath(path, fOptions);
    for (const std::string& root : batch.rescan) {
        if (stopRequested())
            break;
        Note(syncPathsUnder(root, {root}, fOptions, &fCounts));
    }
    if (!stopRequested())
        SyncChanged(batch);
    FinishBatch();
    return !stopRequested();
}

int SyncWatch::Run()
{
    int status = kExitSuccess;
    if (!WatchRoots(&status))
        return kExitUsage;
    Note(status);
    Note(syncPaths(fGiven, fOptions, &fCounts));
    FinishBatch();
    PrintSummary();
    if (fWatch.InitCheck() == B_OK && !stopRequested()) {
        status_t watched = fWatch.Run([this](const watch_batch& batch) {
            return SyncBatch(batch);
        });
        if (watched != B_OK) {
            fprintf(stderr, "stampel-attr: could not go on watching: %s\n",
                    platform::strerror(watched));
            fStatus = kExitMissing;
        }
        PrintSummary();
    }
    return fStatus;
}

}  // namespace

int watchAndSync(const std::vector<std::string>& roots, const sync_options& options)
{
    return SyncWatch(roots, options).Run();
}
