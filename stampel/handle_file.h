// The tool's handling of its path arguments: the walk (tool/path_walk.h)
// with the tool's messages, the type test and the hand-over to the
// per-file pipeline.
#pragma once

#include <string>
#include <vector>

#include "platform/storage/entry.h"
#include "stampel/run_options.h"

// Handles each of `paths` in turn as `options` say, until a stop signal
// came: a path that names nothing is reported ("could not find"); with -r
// a directory is walked depth first and each member that is not a
// directory handled, a folder that cannot be read being passed over in
// silence; any other entry must have the stored type audio/x-mpeg (with
// --all-tags, one that isReadableAudioType takes), and then goes through the
// per-file pipeline (handleAudioFile). Failures are reported on standard
// error. With --jobs, each file is handled on a worker, and what it prints
// comes out in the same order, when its turn comes, before this returns.
void handlePaths(const std::vector<std::string>& paths, const run_options& options);

// True when the stored MIME type of `entry` is exactly "audio/x-mpeg".
bool isValidMp3(BEntry* entry);

