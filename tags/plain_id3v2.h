// The --all-tags reading of a plain ID3v2.3 or 2.4 tag without TagLib.
// TagLib makes an object of every frame and of every text in it, which
// costs more than the rest of a file's reading; this reader walks the
// frames in place and converts only the texts that id3v2Values takes, by
// TagLib's own rules (tag_values.h says which). A tag with anything that
// makes TagLib read it otherwise is left to TagLib: unsynchronisation, an
// extended header or a footer, compressed, encrypted, grouped or
// unsynchronised frames, a frame id TagLib stops at, a frame size that is
// zero, not synchsafe in ID3v2.4 or that reaches past the tag, a text
// encoding beyond the four, a tag cut short, one without frames.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "tags/tag_values.h"

// The values of the ID3v2.3 or 2.4 tag in the `size` bytes at `tag` (its
// header and every byte its size counts, nothing more), with their
// sources, as id3v2Values gives them from TagLib's parse of the same
// bytes; none when the tag is not one this reader takes (TagLib must
// read it then). Reads only inside the bytes.
std::optional<tag_values> plainID3v2Values(const uint8_t* tag, size_t size);
