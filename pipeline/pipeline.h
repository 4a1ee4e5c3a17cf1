// The per-file pipeline: one audio file's record filled from the file and
// written as its Audio: attributes. Every tool that tags files runs it
// with options of its own, whole (handleAudioFile) or its two halves with
// a write decision of its own between them.
#pragma once

#include "attributes/capitalisation.h"
#include "attributes/write_options.h"
#include "platform/storage/entry.h"
#include "platform/storage/file.h"
#include "tags/audio_attrs.h"
#include "tags/retrieval_options.h"

// What a caller asks of each step; made with the defaults of a run without
// options.
struct pipeline_options {
    retrieval_options retrieval;
    capitalisation_options capitalisation;
    write_options write;
};

// Opens the file that `entry` (leaf name `name`, stored type `type`, as the
// caller's type test read it; `path` its path below the root of its walk,
// pathBelowRoot) names read-only, fills a cleared record from it
// (retrieveFromFile: with --all-tags the type picks the reader of the
// file's format, and the path gives the folder layout), capitalises the record and
// writes its attributes (writeAudioAttributes), as `options` say; with -v
// the leaf name goes to standard output first. A file that cannot be
// opened prints "could not open 'NAME'." on standard error, and nothing is
// written. With --all-tags, the attributes written go into the file's
// record of what the tool wrote (recordWrittenValues). The file is closed
// on return.
void handleAudioFile(BEntry* entry, const char* name, const char* type, const char* path,
                     const pipeline_options& options);

// The first half: opens `file` on `entry` read-only; B_OK, or the
// opening's failure.
status_t openAudioFile(BEntry* entry, BFile* file);

// The second: fills `attrs`, cleared first, from the open `file` (leaf
// name `name`, stored type `type`, `path` as for handleAudioFile) and
// capitalises it, as `options` say, with the -v trace handleAudioFile
// prints. Nothing is written.
void fillAudioRecord(const char* name, const char* type, const char* path, BFile& file,
                     const pipeline_options& options, audio_attrs* attrs);
