// Turns one file's audio record into its Audio: attributes, leaving alone
// what the file already has unless overwriting is asked for (-f).
#pragma once

#include <cstddef>
#include <cstdint>

#include "attributes/write_options.h"
#include "platform/storage/entry.h"
#include "platform/storage/node.h"
#include "tags/audio_attrs.h"

// What went wrong while the attributes of one file were written: the first
// status that was neither success nor entry-not-found, or B_OK.
struct write_outcome {
    status_t firstFailure = B_OK;
};

// Writes the ten attributes of `attrs` on what `entry` (leaf name `name`)
// names, each only where the overwrite rule allows it, as `options` say;
// `attrs` is not changed. Prints one line on standard error, naming `name`,
// when an attribute could not be queried or written.
void writeAudioAttributes(BEntry* entry, const char* name, const audio_attrs* attrs,
                          const write_options& options);

// Writes `text` as a CSTR attribute `name` (text and NUL) when both are
// present and the overwrite rule (with `force`, -f) allows it; failures go
// to `outcome`.
void writeAttributeString(BNode* node, const char* name, const char* text, bool force,
                          write_outcome* outcome);

// True when attribute `name` may be written: always with `force` (-f), else
// exactly when the node reports it absent; once one is absent, the node
// keeps the list of its names (BNode::KeepAttrNames). Query failures go to
// `outcome`.
bool isWriteAllowed(BNode* node, const char* name, bool force, write_outcome* outcome);

// Formats `length` microseconds as minutes and rounded seconds, "%2ld:%02ld"
// or, with `leadingZero` (-0), "%02ld:%02ld", into `buffer` of `size` bytes.
void formatLength(int64_t length, bool leadingZero, char* buffer, size_t size);

// Formats `framerate` as whole hertz, "%ld Hz", into `buffer` of `size`
// bytes.
void formatFrameRate(float framerate, char* buffer, size_t size);
