// The file walk, the type test and the hand-over of each audio file to
// the per-file pipeline.
#include "stampel/handle_file.h"

#include <cstring>
#include <utility>

#include "pipeline/pipeline.h"
#include "platform/storage/node.h"
#include "platform/storage/tree_walk.h"
#include "platform/support/stop_signals.h"
#include "platform/support/tool_output.h"

namespace {

constexpr const char* kAudioType = "audio/x-mpeg";

// Anything but a directory to walk: the type test, then the pipeline. The
// leaf name is fetched here once, for the messages of every step.
void handleMember(BEntry* entry, const pipeline_options& options)
{
    char name[B_FILE_NAME_LENGTH] = "";
    entry->GetName(name);
    if (!isValidMp3(entry)) {
        toolErr("'%s' is not an audio/x-mpeg file\n", name);
        return;
    }
    handleAudioFile(entry, name, options);
}

// Handled at once, or, with `jobs`, queued; the entry moves to the queue
// (a walk looks at a member again only when told to enter it, a path's
// entry is not used again). The options outlive the queue: main holds
// them until the last job is finished.
void dispatchMember(BEntry* entry, const pipeline_options& options, FileJobs* jobs)
{
    if (jobs == nullptr) {
        handleMember(entry, options);
        return;
    }
    jobs->Add(std::move(*entry), [&options](BEntry* member) { handleMember(member, options); });
}

// A directory that cannot be read has no members, without a message.
void walkDirectory(BEntry* directory, const pipeline_options& options, FileJobs* jobs)
{
    walkTree(directory, {[&options, jobs](BEntry* member) {
        if (member->IsDirectory())
            return walk_action::enter;
        dispatchMember(member, options, jobs);
        return stopRequested() ? walk_action::stop : walk_action::next;
    }, nullptr});
}

}  // namespace

bool isValidMp3(BEntry* entry)
{
    BNode node(entry);
    BNodeInfo info(&node);
    char type[B_MIME_TYPE_LENGTH];
    if (info.GetType(type) != B_OK)
        return false;
    // Equal up to and with the terminator: a longer type that starts the
    // same way, or another letter case, is not an audio file.
    return strcmp(type, kAudioType) == 0;
}

void handleFile(BEntry* entry, const run_options& options, FileJobs* jobs)
{
    if (options.recursive && entry->IsDirectory())
        walkDirectory(entry, options.pipeline, jobs);
    else
        dispatchMember(entry, options.pipeline, jobs);
}
