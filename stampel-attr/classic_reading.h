// What the classic run (no long option) gives a file today: on a file
// that carries no record of what the tool wrote, a value equal to it is
// the tool's own. sync judges by it and why explains by it, so both take
// it from here.
#pragma once

#include "platform/storage/file.h"
#include "tags/audio_attrs.h"
#include "tags/value_sources.h"

// True when a file of stored type `type` may have been tagged by the
// classic run: only MPEG audio under its classic type ever was.
bool mayBeClassicTagged(const char* type);

// Fills `attrs`, cleared first, as the classic readers read the open
// `file` (leaf name `name`, stored type `type`), with the stream facts
// (bit rate, length, frame rate) of `allTags`, the --all-tags reading of
// the same file; the source of each field the readers store goes into
// `sources` when given. What the readers would print is swallowed.
void readClassically(const char* name, const char* type, BFile& file, const audio_attrs& allTags,
                     audio_attrs* attrs, value_sources* sources = nullptr);
