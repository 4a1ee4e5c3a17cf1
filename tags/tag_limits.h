// The limits on what TagLib may make of one tag. TagLib parses the frames
// that a chapter (CHAP) or a table of contents (CTOC) embeds by calling
// itself, with no bound on the depth; it makes an object of every frame
// and of every value of a text frame or a text item, and inflates a
// compressed frame whole. A tag of nested frames overflows the stack; one
// of many tiny frames or values, or a small compressed frame that inflates
// to a gigabyte, takes memory out of all proportion to its bytes. A tag
// beyond the limits is refused before TagLib sees it.
#pragma once

#include <cstddef>

namespace TagLib {
class ByteVector;
namespace ID3v2 {
class Header;
}
namespace APE {
class Footer;
}
}  // namespace TagLib

// Frames that hold frames (CHAP, CTOC) nested deeper than this refuse
// the tag. Chapters embed their titles and pictures; a table of contents
// embeds chapters at the most.
constexpr int kMaxFrameNesting = 8;

// More parts than this (frames at all depths, and the values TagLib
// splits texts into; APE items and their values) refuse the tag.
constexpr size_t kMaxTagParts = 100000;

// More bytes than this inflated from a tag's compressed frames, together,
// refuse the tag.
constexpr size_t kMaxInflatedBytes = 16 * 1024 * 1024;

// TagLib copies the rest of the tag behind each compressed frame's header
// to inflate it: more bytes than this copied, together, refuse the tag
// (many compressed frames would cost time in the square of the tag's size).
constexpr size_t kMaxCompressedInputBytes = 256 * 1024 * 1024;

// What TagLib makes of an ID3v2 tag, counted up to the first limit passed.
struct frame_census {
    size_t frames = 0;              // at all depths
    size_t values = 0;              // of the text frames, empty ones too
    size_t inflated = 0;            // bytes, of the compressed frames
    size_t compressedInput = 0;     // bytes copied to inflate them
    int nesting = 0;                // the deepest frame that holds frames, 1 at the top
    bool compressedHolder = false;  // a compressed frame that holds frames
};

// Counts what TagLib (1.13) makes when it parses the ID3v2 tag with the
// header `header` from `data` (the tag's bytes behind its header, as
// TagLib reads them), following TagLib's own frame rules. The count stops
// where it passes a limit, or at a compressed frame that holds frames
// (whose frames cannot be seen without inflating them), so that it never
// goes deeper than the limit itself. Reads only inside `data`.
frame_census countFrames(const TagLib::ID3v2::Header& header, const TagLib::ByteVector& data);

// True when the count of `header` and `data` passes a limit or meets a
// compressed frame that holds frames: TagLib must not parse that tag.
// Answers a tag that plainlyWithinFrameLimits clears without the count.
bool exceedsFrameLimits(const TagLib::ID3v2::Header& header, const TagLib::ByteVector& data);

// True when the tag with `header` and `data` (as countFrames takes them)
// is within every limit by its bytes alone, as a tagger's tag is: of no
// more than kMaxTagParts bytes, no frame that holds frames, and at no
// offset a frame id with the flag of compression or of a data length
// (ID3v2.2 to 2.4, not unsynchronised as a whole below 2.4). False says
// nothing: the tag must be counted.
bool plainlyWithinFrameLimits(const TagLib::ID3v2::Header& header, const TagLib::ByteVector& data);

// Counts the items of the APEv2 tag with the footer `footer` and the
// values of its text items, in `items` (the tag's bytes in front of the
// footer, as TagLib reads them) as TagLib (1.13) parses them; the count
// stops where it passes kMaxTagParts.
size_t countAPEParts(const TagLib::APE::Footer& footer, const TagLib::ByteVector& items);
