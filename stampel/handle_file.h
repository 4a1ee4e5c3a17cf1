// The file walk and the per-file pipeline.
#pragma once

#include "platform/index/file_jobs.h"
#include "platform/storage/entry.h"
#include "platform/storage/file.h"

// Handles one entry: with -r a directory is walked depth first
// (walkTree), each member handled in turn and a member that is a
// directory walked itself, until a stop signal came (stop_signals.h); any
// other entry must have the stored type audio/x-mpeg and open read-only
// into `file` (closed, owned by the caller), and then gets its Audio:
// attributes. Failures are reported on standard error. With `jobs`
// (--jobs), each file is handled on one of its workers with a file of its
// own, and what it prints comes out in the same order, when its turn comes
// (FileJobs::Finish delivers the last); null handles each file at once.
void handleFile(BEntry* entry, BFile* file, FileJobs* jobs);

// True when the stored MIME type of `entry` is exactly "audio/x-mpeg".
bool isValidMp3(BEntry* entry);
