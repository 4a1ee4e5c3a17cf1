// The --all-tags reading of an ID3v1 trailer without TagLib, whose tag
// object costs more than the reading of the 128 bytes: the fields by
// TagLib's own rules, so that the values come out as id3v1Values gives
// them.
#pragma once

#include <cstdint>
#include <optional>

#include "tags/id3v1.h"
#include "tags/tag_values.h"

// The values of the ID3v1 trailer in the kID3v1Size bytes at
// `trailer` (which begin with "TAG"), with their sources, as id3v1Values
// gives them from TagLib's parse of the same bytes; none when the year's
// text begins with a character that TagLib's reading of a number takes by
// the C library's locale (TagLib must read it then).
std::optional<tag_values> plainID3v1Values(const uint8_t* trailer);
