// The file walk and the per-file pipeline.
#pragma once

#include "platform/storage/entry.h"
#include "platform/storage/file.h"

// Handles one entry: with -r a directory is walked depth first
// (walkTree), each member handled in turn and a member that is a
// directory walked itself, until a stop signal came (stop_signals.h); any
// other entry must have the stored type audio/x-mpeg and open read-only
// into `file` (closed, owned by the caller), and then gets its Audio:
// attributes. Failures are reported on standard error.
void handleFile(BEntry* entry, BFile* file);

// True when the stored MIME type of `entry` is exactly "audio/x-mpeg".
bool isValidMp3(BEntry* entry);
