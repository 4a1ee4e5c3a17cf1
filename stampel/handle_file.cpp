// The file walk, the type test and the hand-over of each audio file to
// the per-file pipeline.
#include "stampel/handle_file.h"

#include <cstring>
#include <utility>

#include "pipeline/pipeline.h"
#include "platform/storage/node.h"
#include "platform/storage/tree_walk.h"
#include "platform/support/audio_types.h"
#include "platform/support/stop_signals.h"
#include "platform/support/tool_output.h"

namespace {

constexpr const char* kAudioType = "audio/x-mpeg";

// The type test of the run: the classic one, or with --all-tags the one of
// every type it reads. The line for a file that fails either is today's.
bool passesTypeTest(BEntry* entry, const char* name, const pipeline_options& options)
{
    bool taken = options.retrieval.allTags ? isReadableAudio(entry) : isValidMp3(entry);
    if (!taken)
        toolErr("'%s' is not an audio/x-mpeg file\n", name);
    return taken;
}

// Anything but a directory to walk: the type test, then the pipeline. The
// leaf name is fetched here once, for the messages of every step.
void handleMember(BEntry* entry, const pipeline_options& options)
{
    char name[B_FILE_NAME_LENGTH] = "";
    entry->GetName(name);
    if (passesTypeTest(entry, name, options))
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

// MPEG audio under either name, or a type read by its format's reader.
bool isReadableAudio(BEntry* entry)
{
    BNode node(entry);
    BNodeInfo info(&node);
    char type[B_MIME_TYPE_LENGTH];
    if (info.GetType(type) != B_OK)
        return false;
    if (strcmp(type, kMpegAudioType) == 0 || strcmp(type, kDesktopMpegAudioType) == 0)
        return true;
    for (const char* other : kOtherAudioTypes) {
        if (strcmp(type, other) == 0)
            return true;
    }
    return false;
}
