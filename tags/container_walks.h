// Walks of a file's own structure made before TagLib reads it: they find
// the bytes that TagLib would read and make nothing of that the readers
// take (pictures, padding), so that TagStream leaves them unread, and
// the files whose structure TagLib would follow too deep.
#pragma once

#include <vector>

#include "tags/taglib_stream.h"

// The most metadata blocks a FLAC stream may have for TagLib to read it:
// TagLib keeps an object of some hundred bytes for each block, even for
// an empty one of four bytes. Real files have a handful.
constexpr int kMaxFlacBlocks = 1024;

// What the walk of a FLAC stream's metadata blocks found.
struct flac_layout {
    bool tooMany = false;            // more than kMaxFlacBlocks blocks
    std::vector<byte_range> unused;  // the data of its PICTURE and PADDING blocks
};

// Walks the metadata blocks of the FLAC stream in `source` (behind an
// ID3v2 tag, if there is one) as TagLib (1.13) does, reading only their
// four-byte headers, and finds the data that TagLib reads whole and the
// readers do not use. Finds nothing when the stream does not begin with
// "fLaC" where TagLib would look first.
flac_layout walkFlacBlocks(const byte_source& source);

// The deepest that MP4 container atoms may nest for TagLib to read the
// file: TagLib follows them by recursion, one call a level.
constexpr int kMaxAtomDepth = 32;
// The most atoms TagLib may be given to keep, an object each, however
// small the atom.
constexpr int kMaxAtomCount = 100000;

// What the walk of an MP4 file's atoms found.
struct mp4_layout {
    bool tooDeep = false;             // containers nest deeper than kMaxAtomDepth
    bool tooMany = false;             // more than kMaxAtomCount atoms
    std::vector<byte_range> artwork;  // the bodies of the "covr" atoms in moov.udta.meta.ilst
};

// Walks the atoms of the MP4 file in `source` as TagLib (1.13) does, into
// the same containers, reading only their headers; stops where TagLib
// stops (a header cut short, a size below 8 or of 64 bits that does not
// fit), and at the first atom beyond either limit.
mp4_layout walkMp4Atoms(const byte_source& source);

// The most bytes of an ASF file's header object that TagLib is given: it
// keeps an object of some hundred bytes for each attribute, which can take
// as little as six bytes, and reads as many as the header's counts claim
// (a megabyte of them costs some hundred megabytes). A real header is a
// few kilobytes and a cover; the tags behind a cover of more are lost.
constexpr off_t kMaxAsfHeaderBytes = 1024 * 1024;

// How many bytes from the start of the ASF file in `source` TagLib needs
// to see: its header object (which holds every tag and the stream facts),
// by the size the object gives, at most kMaxAsfHeaderBytes and the file.
off_t asfHeaderBytes(const byte_source& source);
