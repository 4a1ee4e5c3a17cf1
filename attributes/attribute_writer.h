// Turns one file's audio record into its Audio: attributes, leaving alone
// what the file already has unless overwriting is asked for (-f).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "attributes/write_options.h"
#include "attributes/written_record.h"
#include "platform/storage/entry.h"
#include "platform/storage/node.h"
#include "tags/audio_attrs.h"

// What became of the attributes of one file: the first status that was
// neither success nor entry-not-found, or B_OK; and which of the tagged
// attributes (kTaggedAttributeNames order) were written.
struct write_outcome {
    status_t firstFailure = B_OK;
    std::array<bool, kTaggedAttributeCount> written{};
};

// The value of each tagged attribute, in kTaggedAttributeNames order, as
// writeAudioAttributes writes it from `attrs` with `options`; nullopt where
// it writes none.
using tagged_values = std::array<std::optional<typed_value>, kTaggedAttributeCount>;
tagged_values audioAttributeValues(const audio_attrs& attrs, const write_options& options);

// Writes the ten attributes of `attrs` on what `entry` (leaf name `name`)
// names, each only where the overwrite rule allows it, as `options` say;
// `attrs` is not changed. Prints one line on standard error, naming `name`,
// when an attribute could not be queried or written. Returns what was
// written.
write_outcome writeAudioAttributes(BEntry* entry, const char* name, const audio_attrs* attrs,
                                   const write_options& options);

// Puts into the record of what the tool wrote on `entry` (written_record.h)
// the entries of `values` that `outcome` says were written, the others and
// the stamp as the record had them: a file without a record gets one with
// no stamp, which counts as no decision on its unchanged content. Writes
// nothing when nothing was written; B_OK, or why the record could not be
// written.
status_t recordWrittenValues(BEntry* entry, const tagged_values& values,
                             const write_outcome& outcome);

// True when attribute `name` may be written: always with `force` (-f), else
// exactly when the node reports it absent; once one is absent, the node
// keeps the list of its names (BNode::KeepAttrNames). Query failures go to
// `outcome`.
bool isWriteAllowed(BNode* node, const attribute_name& name, bool force, write_outcome* outcome);

// Formats `length` microseconds as minutes and rounded seconds, "%2ld:%02ld"
// or, with `leadingZero` (-0), "%02ld:%02ld", into `buffer` of `size` bytes.
void formatLength(int64_t length, bool leadingZero, char* buffer, size_t size);

// Formats `kbit` as "%ld kbit" into `buffer` of `size` bytes.
void formatBitrate(long kbit, char* buffer, size_t size);

// Formats `framerate` as whole hertz, "%ld Hz", into `buffer` of `size`
// bytes.
void formatFrameRate(float framerate, char* buffer, size_t size);
