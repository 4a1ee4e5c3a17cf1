// The file walk, the type test and the per-file pipeline.
#include "stampel/handle_file.h"

#include <cstring>
#include <utility>

#include "attributes/attribute_writer.h"
#include "platform/storage/node.h"
#include "platform/storage/tree_walk.h"
#include "platform/support/stop_signals.h"
#include "platform/support/tool_output.h"
#include "stampel/flags.h"
#include "tags/audio_attrs.h"
#include "tags/retrieve.h"

namespace {

constexpr const char* kAudioType = "audio/x-mpeg";

void handleAudioFile(BEntry* entry, BFile* file, const char* name)
{
    if (file->SetTo(entry, B_READ_ONLY) != B_OK) {
        toolErr("could not open '%s'.\n", name);
        return;
    }
    audio_attrs attrs;
    clearAudioAttributes(&attrs);
    if (gVerbose)
        toolOut("%s\n", name);
    retrieveFromFile(name, *file, attrs);
    writeAudioAttributes(entry, &attrs);
    freeAudioAttributes(&attrs);
}

// Anything but a directory to walk: the type test, then the pipeline.
void handleMember(BEntry* entry, BFile* file)
{
    char name[B_FILE_NAME_LENGTH] = "";
    entry->GetName(name);
    if (!isValidMp3(entry)) {
        toolErr("'%s' is not an audio/x-mpeg file\n", name);
        return;
    }
    handleAudioFile(entry, file, name);
}

// Handled at once into `file`, or, with `jobs`, queued with a file of its
// own; the entry moves to the queue (a walk looks at a member again only
// when told to enter it, a path's entry is not used again).
void dispatchMember(BEntry* entry, BFile* file, FileJobs* jobs)
{
    if (jobs == nullptr) {
        handleMember(entry, file);
        return;
    }
    jobs->Add(std::move(*entry), [](BEntry* member) {
        BFile memberFile;
        handleMember(member, &memberFile);
    });
}

// A directory that cannot be read has no members, without a message.
void walkDirectory(BEntry* directory, FileJobs* jobs)
{
    walkTree(directory, {[jobs](BEntry* member) {
        if (member->IsDirectory())
            return walk_action::enter;
        BFile file;
        dispatchMember(member, &file, jobs);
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

void handleFile(BEntry* entry, BFile* file, FileJobs* jobs)
{
    if (recursive && entry->IsDirectory())
        walkDirectory(entry, jobs);
    else
        dispatchMember(entry, file, jobs);
}
