// The files of a run with --jobs: an ordered work queue whose items hold
// their output and index notes back until their turn.
#include "tool/file_jobs.h"

#include <sys/resource.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <utility>

#include "platform/index/fs_index.h"
#include "platform/storage/descriptors.h"
#include "tool/tool_output.h"

namespace {

// A file in flight holds its node's descriptor, perhaps one for its
// attributes and its directory's (which the walk may have closed), and its
// open file while it is read; the walk's directories, the stores and the
// standard streams keep the reserve.
constexpr size_t kDescriptorsPerFile = 4;
constexpr size_t kReservedDescriptors = 64;
constexpr size_t kFilesPerWorker = 4;

// One file in flight: its entry and work, and what the work leaves for its
// turn.
struct held_file {
    BEntry entry;
    file_work work;
    std::function<void()> delivered;
    captured_output output;
    HeldIndexNotes notes;
};

// The node the work will be on: a member's is the one its check found
// (a member checked only is opened as that node or not at all), an entry
// made from a path's the one it opens now. A member that the walk left
// unchecked is checked first.
std::optional<work_key> keyOf(BEntry* entry)
{
    struct stat checked;
    if (entry->IsMember()) {
        if (entry->Check() != B_OK || entry->GetStat(&checked) != B_OK)
            return std::nullopt;
    } else {
        std::shared_ptr<NodeHandle> node;
        if (entry->GetNodeHandle(&node) != B_OK)
            return std::nullopt;
        checked = node->Stat();
    }
    return work_key{static_cast<uint64_t>(checked.st_dev), static_cast<uint64_t>(checked.st_ino),
                    S_ISDIR(checked.st_mode) || checked.st_nlink > 1};
}

}  // namespace

size_t FileJobs::WindowFor(unsigned jobs)
{
    size_t window = kFilesPerWorker * std::max(jobs, 1u);
    struct rlimit limit;
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
        size_t available = limit.rlim_cur > kReservedDescriptors
            ? static_cast<size_t>(limit.rlim_cur) - kReservedDescriptors : 0;
        window = std::min(window, std::max<size_t>(available / kDescriptorsPerFile, 1));
    }
    return window;
}

unsigned FileJobs::WorkersFor(unsigned jobs)
{
    size_t workers = std::min<size_t>(jobs, WindowFor(jobs));
    return workers < 2 ? 1 : static_cast<unsigned>(workers);
}

FileJobs::FileJobs(unsigned jobs, std::function<void()> beforePrinting)
    : fBeforePrinting(std::move(beforePrinting)),
      fWork(WorkersFor(jobs), WindowFor(jobs))
{
    // This thread walks, prints and tells the notes; the store's groups
    // are written meanwhile.
    writeIndexInBackground();
}

// The queue's two functions hold a plain pointer, which std::function
// keeps without an allocation of its own: the adding thread allocates
// one block per file. The entry goes on the worker, so that its
// descriptors close there (unless the index notes still hold its node);
// the delivery frees the rest.
void FileJobs::Add(BEntry entry, file_work work)
{
    held_file* held = new held_file{std::move(entry), std::move(work), {}, {}, {}};
    fWork.Add(
        [held] {
            {
                OutputCapture output(&held->output);
                IndexNoteCapture notes(&held->notes);
                held->delivered = held->work(&held->entry);
            }
            held->entry = BEntry();
            held->work = nullptr;
        },
        [this, held] {
            std::unique_ptr<held_file> done(held);
            if (!done->output.empty() && fBeforePrinting)
                fBeforePrinting();
            printCaptured(done->output);
            done->notes.Tell();
            if (done->delivered)
                done->delivered();
        },
        [held] { return keyOf(&held->entry); });
}

void FileJobs::AddMessage(std::function<void()> print)
{
    fWork.Add({}, std::move(print), {});
}

void FileJobs::Finish()
{
    fWork.Finish();
}
