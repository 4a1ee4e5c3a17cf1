// The reader of --all-tags: every tag a file holds, read through TagLib in
// place of the classic ID3v2 and ID3v1 readers. ID3v2.2 to 2.4 of any size
// (unsynchronised, with an extended header, in every text encoding), then
// APEv2, then ID3v1, field by field: each field comes from the first of
// them that has it.
#pragma once

#include <vector>

#include "platform/storage/file.h"
#include "tags/audio_attrs.h"
#include "tags/retrieval_options.h"
#include "tags/taglib_stream.h"
#include "tags/value_sources.h"

// Stores in `attrs` the title, artist, album, comment, year, genre and
// track that the tags in `stream` hold: the ID3v2 tag at the start (not
// with `options.noID3v2`, -2), the APEv2 tag and the ID3v1 trailer at the end. While TagLib
// parses the ID3v2 tag, the ranges `unusedID3v2` (of unusedID3v2Bytes)
// are left unread. Texts are valid UTF-8, their values joined by " / ",
// trimmed of trailing white space and cut on a character boundary to
// kMaxAttributeTextBytes; an empty text is not stored. Genre numbers are
// named from today's list of 192 genres. Returns false when the stream
// holds a tag that TagLib cannot read, or one beyond the limits of
// tag_limits.h, which TagLib is not given (what the other tags hold is
// stored all the same). With `sources`, the source of each stored field
// is noted there.
bool readAllTags(TagStream& stream, const std::vector<byte_range>& unusedID3v2,
                 audio_attrs& attrs, const retrieval_options& options,
                 value_sources* sources = nullptr);

// Reads the tags of the open `file` into `attrs` (and their sources into
// `sources`) as readAllTags does, leaving unread the bytes of a large
// ID3v2 tag that hold only pictures or padding.
bool retrieveAllTags(const BFile& file, audio_attrs& attrs, const retrieval_options& options,
                     value_sources* sources = nullptr);
