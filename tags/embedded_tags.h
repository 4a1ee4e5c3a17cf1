// The ID3v2 and APEv2 tags that files of other formats than MPEG audio
// carry, held to the limits of tag_limits.h before TagLib's class of the
// format parses them: a FLAC file's leading ID3v2 tag, the ID3v2 chunk of
// a WAV or AIFF file, and the APEv2 tag at the end of a WavPack, Monkey's
// Audio or Musepack file.
#pragma once

#include "tags/taglib_stream.h"

// Both checks leave `stream` at its start.

// True when the ID3v2 tag at `offset` of `stream`, if one begins there,
// keeps the limits (exceedsFrameLimits); true when none begins there.
bool id3v2WithinLimits(TagStream& stream, long offset);

// True when the APEv2 tag whose footer ends `stream` or stands in front
// of its ID3v1 trailer, if there is one, keeps kMaxTagParts
// (countAPEParts).
bool endingAPEv2WithinLimits(TagStream& stream);

// Where the data of the first "ID3 " or "id3 " chunk of the RIFF (WAV,
// little-endian sizes) or IFF (AIFF, `bigEndian`) file in `source` begins,
// found as TagLib (1.13) walks the chunks; -1 when there is none.
long riffID3v2Offset(const byte_source& source, bool bigEndian);
