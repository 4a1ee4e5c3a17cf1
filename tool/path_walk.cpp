// The walk of the path arguments: each path looked up as given, a folder
// walked with walkTree, each file handed to the tool's work at once or,
// with --jobs, through FileJobs, whose queue also takes the walk's own
// messages so that they keep their places among the files' output.
#include "tool/path_walk.h"

#include <optional>
#include <utility>

#include "platform/storage/tree_walk.h"
#include "tool/file_jobs.h"
#include "tool/ordered_work.h"
#include "tool/stop_signals.h"

namespace {

using path_message = std::function<void(const std::string& path, status_t status)>;

class PathWalk {
public:
    // One job is the run on this thread alone, with no other thread.
    PathWalk(const path_handlers& handlers, bool recursive, unsigned jobs)
        : fHandlers(handlers),
          fRecursive(recursive)
    {
        if (jobs > 1)
            fJobs.emplace(jobs, handlers.beforePrinting);
    }

    void Path(const std::string& path)
    {
        BEntry entry;
        status_t status = entry.SetTo(path.c_str());
        if (status != B_OK)
            Report(fHandlers.missing, path, status);
        else if (fRecursive && entry.IsDirectory())
            Walk(entry, path);
        else
            File(&entry, path);
    }

    // The files in flight, also when a signal came, are finished and
    // printed.
    void Finish()
    {
        if (fJobs)
            fJobs->Finish();
    }

private:
    void Report(const path_message& message, const std::string& path, status_t status)
    {
        if (fJobs)
            fJobs->AddMessage([&message, path, status] { message(path, status); });
        else
            message(path, status);
    }

    // The entry moves to the queue: a walk looks at a member again only
    // when told to enter it, and a path's entry is not used again.
    // The argument `root` outlives the walk, and so every file's work.
    void File(BEntry* entry, const std::string& root)
    {
        if (!fJobs) {
            if (std::function<void()> then = fHandlers.work(entry, root))
                then();
            return;
        }
        fJobs->Add(std::move(*entry), [&work = fHandlers.work, &root](BEntry* file) {
            return work(file, root);
        });
    }

    void Walk(const BEntry& root, const std::string& rootPath)
    {
        path_message failed;
        if (fHandlers.unreadable) {
            failed = [this](const std::string& path, status_t status) {
                Report(fHandlers.unreadable, path, status);
            };
        }
        walkTree(&root, {[this, &rootPath](BEntry* member) {
            if (member->IsDirectory())
                return walk_action::enter;
            File(member, rootPath);
            return stopRequested() ? walk_action::stop : walk_action::next;
        }, failed, fHandlers.openMembers, fJobs.has_value()});
    }

    const path_handlers& fHandlers;
    bool fRecursive;
    std::optional<FileJobs> fJobs;
};

}  // namespace

void walkPaths(const std::vector<std::string>& paths, bool recursive, unsigned jobs,
               const path_handlers& handlers)
{
    PathWalk walk(handlers, recursive, FileJobs::WorkersFor(jobsFor(jobs)));
    for (const std::string& path : paths) {
        if (stopRequested())
            break;
        walk.Path(path);
    }
    walk.Finish();
}

// A member's path is the argument, a '/' unless the argument ends in one,
// and the member's path inside it.
const char* pathBelowRoot(const std::string& path, const std::string& root)
{
    bool inside = path.size() > root.size() && path.compare(0, root.size(), root) == 0
        && (path[root.size()] == '/' || (!root.empty() && root.back() == '/'));
    if (!inside)
        return path.c_str();
    const char* below = path.c_str() + root.size();
    while (*below == '/')
        below++;
    return below;
}
