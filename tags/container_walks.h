// Walks of a file's own structure made before TagLib reads it: they find
// the bytes that TagLib would read and make nothing of that the readers
// take (pictures, padding), so that TagStream leaves them unread, and
// the files whose structure TagLib would follow too deep.
#pragma once

#include <vector>

#include "tags/taglib_stream.h"

// The data of the metadata blocks of the FLAC stream in `source` (behind
// an ID3v2 tag, if there is one) that TagLib reads whole and the readers
// do not use: PICTURE and PADDING. None when the stream does not begin
// with "fLaC" where TagLib would look first. Reads only the blocks'
// four-byte headers.
std::vector<byte_range> unusedFlacBytes(const byte_source& source);

// The deepest that MP4 container atoms may nest for TagLib to read the
// file: TagLib follows them by recursion, one call a level.
constexpr int kMaxAtomDepth = 32;

// What the walk of an MP4 file's atoms found.
struct mp4_layout {
    bool tooDeep = false;             // containers nest deeper than kMaxAtomDepth
    std::vector<byte_range> artwork;  // the bodies of the "covr" atoms in moov.udta.meta.ilst
};

// Walks the atoms of the MP4 file in `source` as TagLib (1.13) does, into
// the same containers, reading only their headers; stops where TagLib
// stops (a size below 8 or past the end, a name that is not printable).
mp4_layout walkMp4Atoms(const byte_source& source);
