// The per-file pipeline: one audio file's record filled from the file and
// written as its Audio: attributes. Every tool that tags files runs it
// with options of its own.
#pragma once

#include "attributes/capitalisation.h"
#include "attributes/write_options.h"
#include "platform/storage/entry.h"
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
// written. The file is closed on return.
void handleAudioFile(BEntry* entry, const char* name, const char* type, const char* path,
                     const pipeline_options& options);
