// The process-wide option flags. Each is written only while main reads
// the options and is constant afterwards.
#pragma once

extern bool recursive;    // -r: directories are walked, recursively
extern bool force;        // -f: existing attributes are overwritten
extern bool frameRate;    // -F: Audio:Framerate is written, described, indexed
extern bool upperArtist;  // -A: the artist is word-capitalised
extern bool upperTitle;   // -T: the title is word-capitalised
extern bool upperAlbum;   // -S: the album is word-capitalised
extern bool leadingZero;  // -0: length minutes padded with a zero, not a blank
extern bool useMediaKit;  // cleared by -m: no bit rate, length or frame rate
extern bool gNoID3v2;     // -2: ID3v2 tags are ignored
extern bool gVerbose;     // -v: trace on standard output
extern bool gAllTags;     // --all-tags: every tag read through TagLib
extern unsigned gJobs;    // --jobs: files handled at once, 0 for one per core
