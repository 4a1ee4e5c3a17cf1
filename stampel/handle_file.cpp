// The tool's handlers of the walk, the type test and the hand-over of each
// audio file to the per-file pipeline.
#include "stampel/handle_file.h"

#include <cstring>
#include <functional>

#include "pipeline/pipeline.h"
#include "platform/storage/node.h"
#include "platform/support/audio_types.h"
#include "tool/path_walk.h"
#include "tool/tool_output.h"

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

// The argument is printed as given.
void reportMissing(const std::string& path, status_t /*status*/)
{
    toolErr("could not find '%s'.\n", path.c_str());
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

// The options outlive the walk, and with it every file's work.
void handlePaths(const std::vector<std::string>& paths, const run_options& options)
{
    const pipeline_options& pipeline = options.pipeline;
    walkPaths(paths, options.recursive, options.jobs, {[&pipeline](BEntry* entry) {
        handleMember(entry, pipeline);
        return std::function<void()>();
    }, reportMissing, nullptr, nullptr});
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
