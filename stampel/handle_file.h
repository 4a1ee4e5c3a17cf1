// The file walk, the type test and the hand-over to the per-file pipeline.
#pragma once

#include "platform/index/file_jobs.h"
#include "platform/storage/entry.h"
#include "stampel/run_options.h"

// Handles one entry as `options` say: with -r a directory is walked depth
// first (walkTree), each member handled in turn and a member that is a
// directory walked itself, until a stop signal came (stop_signals.h); any
// other entry must have the stored type audio/x-mpeg (with --all-tags,
// one that isReadableAudio takes), and then goes
// through the per-file pipeline (handleAudioFile). Failures are reported
// on standard error. With `jobs` (--jobs), each file is handled on one of
// its workers, and what it prints comes out in the same order, when its
// turn comes (FileJobs::Finish delivers the last); null handles each file
// at once.
void handleFile(BEntry* entry, const run_options& options, FileJobs* jobs);

// True when the stored MIME type of `entry` is exactly "audio/x-mpeg".
bool isValidMp3(BEntry* entry);

// True when the stored MIME type of `entry` is one that --all-tags reads:
// "audio/x-mpeg" or "audio/mpeg", or one of kOtherAudioTypes
// (platform/support/audio_types.h), exactly.
bool isReadableAudio(BEntry* entry);
