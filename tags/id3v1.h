// The ID3v1 and ID3v1.1 reader: the 128-byte trailer at the end of a file.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/storage/file.h"
#include "tags/audio_attrs.h"
#include "tags/value_sources.h"

constexpr size_t kID3v1Size = 128;
constexpr size_t kGenreCount = 111;

// Field offsets and widths in the trailer.
constexpr size_t kID3v1TitleOffset = 3;
constexpr size_t kID3v1ArtistOffset = 33;
constexpr size_t kID3v1AlbumOffset = 63;
constexpr size_t kID3v1YearOffset = 93;
constexpr size_t kID3v1CommentOffset = 97;
constexpr size_t kID3v1GenreOffset = 127;
constexpr size_t kID3v1TextWidth = 30;
constexpr size_t kID3v1YearWidth = 4;
// In the ID3v1.1 form comment byte 28 is zero and byte 29 the track.
constexpr size_t kID3v1TrackMarkIndex = 28;
constexpr size_t kID3v1TrackIndex = 29;

// The parsed copy of one trailer: each field with a terminator behind its
// full width, so a full field still reads as a terminated text.
struct id3v1_tag {
    char identifier[4];
    char title[31];
    char artist[31];
    char album[31];
    char year[5];
    char comment[31];
    int32_t genre;  // the genre byte, 0 to 255
};

// The genre names of ID3v1 genre bytes 0 to 110.
extern const char* const genre_table[kGenreCount];

// Returns the name of ID3v1 genre byte `index`: the table's, or "Other"
// for 111 to 255.
const char* genreName(uint8_t index);

// Fills `tag` from the `length` bytes at `trailer`; false, `tag` unchanged,
// unless they are 128 bytes that begin with "TAG".
bool parseID3v1(const uint8_t* trailer, size_t length, id3v1_tag& tag);

// Trims `tag`'s texts in place and stores title, artist, album, comment,
// year, genre and (ID3v1.1) track in `attrs`, texts in UTF-8; with
// `sources`, the field of each there.
void storeID3v1(id3v1_tag& tag, audio_attrs& attrs, value_sources* sources = nullptr);

// Reads the trailer in the `length` bytes at `trailer` into `attrs` (and
// `sources`); false, `attrs` untouched, when they are not a trailer.
bool retrieveID3v1FromTrailer(const uint8_t* trailer, size_t length, audio_attrs& attrs,
                              value_sources* sources = nullptr);

// Reads the last 128 bytes of `file` into `attrs` (and `sources`); false,
// `attrs` untouched, when they are not a trailer or the file is shorter
// than that.
bool retrieveID3v1(BFile& file, audio_attrs& attrs, value_sources* sources = nullptr);
