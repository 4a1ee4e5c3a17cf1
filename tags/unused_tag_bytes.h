// The bytes of an ID3v2 tag that TagLib reads but that change nothing the
// --all-tags reader takes from it: the bodies of picture frames and the
// padding behind the last frame. Leaving them unread keeps a 200 KB cover
// off the disk.
#pragma once

#include <cstdint>
#include <vector>

#include "tags/taglib_stream.h"

// Tags smaller than this are read whole: one read of them costs less than
// the reads of their frame headers.
constexpr uint32_t kSkipWorthyTagSize = 32 * 1024;

// Returns the byte ranges of the ID3v2 tag at the start of `source` that
// TagLib (1.13) parses into nothing but pictures and padding, in ascending
// order: the bodies of APIC and PIC frames, and everything from the first
// zero byte where a frame would start. The frames are walked with TagLib's
// own frame size rules, up to the first frame with format flags. None when there is
// no tag, when it is smaller than kSkipWorthyTagSize, or when TagLib would
// not parse it frame by frame as it lies (an extended header, or an
// ID3v2.2/2.3 tag unsynchronised as a whole). The walk reads only frame
// headers (and, in ID3v2.4, the four bytes where TagLib looks for the next
// frame id); it stops at the first frame that TagLib would stop at or that
// it cannot place.
std::vector<byte_range> unusedID3v2Bytes(const byte_source& source);
