// Filling one file's record from its tags and its name.
#pragma once

#include "platform/storage/file.h"
#include "tags/audio_attrs.h"
#include "tags/retrieval_options.h"
#include "tags/value_sources.h"

// Fills the cleared `attrs` of the open `file`, whose leaf name is `name`
// and whose stored type is `type`, as `options` say: the ID3v2 tag unless
// -2, the ID3v1 trailer when no ID3v2 tag was taken (with --all-tags
// instead every tag through TagLib, with a line on standard error naming
// the file when one of them cannot be read), then artist and title from
// `name` where either is still missing, and last the stream facts unless
// -m. With --all-tags, a file of one of kOtherAudioTypes is read by the
// reader of its format (format_readers.h) instead: its tags, the same
// line when it cannot be read, the file-name rule on `name` without its
// format's extension, and the facts of the format's own headers. With
// --all-tags and `path` (the file's path below the root of its walk,
// folder_layout.h), a file whose tags gave no artist, title, album or
// track and whose name has no "Artist - Title" form takes them from its
// folder layout, when it is a whole one, before the file-name rule. With
// `sources`, the source of each stored field is noted there.
void retrieveFromFile(const char* name, const char* type, BFile& file, audio_attrs& attrs,
                      const retrieval_options& options, const char* path = nullptr,
                      value_sources* sources = nullptr);

// Stores in `attrs` the artist and title that the leaf name `name` gives
// ("Artist - Title.mp3", underscores for spaces), each only where absent,
// and with `sources` the rule that gave each.
void applyFileNameFallback(const char* name, audio_attrs& attrs,
                           value_sources* sources = nullptr);
