// The tool's handlers of the walk, the type test and the hand-over of each
// audio file to the per-file pipeline.
#include "stampel/handle_file.h"

#include <cstring>
#include <functional>
#include <string>

#include "pipeline/pipeline.h"
#include "platform/storage/node.h"
#include "platform/support/audio_types.h"
#include "tool/path_walk.h"
#include "tool/tool_output.h"

namespace {

// MPEG audio's type with its NUL, which the classic type test leaves for
// the pipeline; copied, as printf would cost more than the test.
constexpr size_t kMpegTypeSize = std::char_traits<char>::length(kMpegAudioType) + 1;
static_assert(kMpegTypeSize <= B_MIME_TYPE_LENGTH);

// The stored type of `entry` into `type` of B_MIME_TYPE_LENGTH bytes;
// false, and the empty string, when it has none.
bool readStoredType(BEntry* entry, char* type)
{
    BNode node(entry);
    BNodeInfo info(&node);
    return info.GetType(type) == B_OK;
}

// The type test of the run: the classic one, or with --all-tags the one of
// every type it reads, which leaves the type it read in `type` for the
// pipeline. The line for a file that fails either is today's.
bool passesTypeTest(BEntry* entry, const char* name, const pipeline_options& options,
                    char* type)
{
    bool taken = false;
    if (options.retrieval.allTags) {
        taken = readStoredType(entry, type) && isReadableAudioType(type);
    } else {
        taken = isValidMp3(entry);
        memcpy(type, kMpegAudioType, kMpegTypeSize);
    }
    if (!taken)
        toolErr("'%s' is not an audio/x-mpeg file\n", name);
    return taken;
}

// Anything but a directory to walk: the type test, then the pipeline. The
// leaf name and the stored type are fetched here once, for every step.
// The path is taken before the pipeline, which may move nothing of it.
void handleMember(BEntry* entry, const std::string& root, const pipeline_options& options)
{
    char name[B_FILE_NAME_LENGTH] = "";
    entry->GetName(name);
    char type[B_MIME_TYPE_LENGTH] = "";
    if (passesTypeTest(entry, name, options, type))
        handleAudioFile(entry, name, type, pathBelowRoot(entry->Path(), root), options);
}

// The argument is printed as given.
void reportMissing(const std::string& path, status_t /*status*/)
{
    toolErr("could not find '%s'.\n", path.c_str());
}

}  // namespace

bool isValidMp3(BEntry* entry)
{
    char type[B_MIME_TYPE_LENGTH];
    if (!readStoredType(entry, type))
        return false;
    // Equal up to and with the terminator: a longer type that starts the
    // same way, or another letter case, is not an audio file.
    return strcmp(type, kMpegAudioType) == 0;
}

// The options outlive the walk, and with it every file's work.
void handlePaths(const std::vector<std::string>& paths, const run_options& options)
{
    const pipeline_options& pipeline = options.pipeline;
    walkPaths(paths, options.recursive, options.jobs, {[&pipeline](BEntry* entry,
                                                                   const std::string& root) {
        handleMember(entry, root, pipeline);
        return std::function<void()>();
    }, reportMissing, nullptr, nullptr});
}

