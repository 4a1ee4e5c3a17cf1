// The ID3v1 reader. A trailer is the last 128 bytes of a file: texts of
// fixed width, ISO-8859-1, padded with zero bytes or spaces, and in the
// ID3v1.1 form a track number in the last byte of the comment behind a
// zero byte.
#include "tags/id3v1.h"

#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <optional>
#include <string>

#include "tags/text.h"

const char* const genre_table[kGenreCount] = {
    "Blues", "Classic Rock", "Country", "Dance", "Disco", "Funk", "Grunge",
    "Hip-Hop", "Jazz", "Metal", "New Age", "Oldies", "Other", "Pop", "R&B",
    "Rap", "Reggae", "Rock", "Techno", "Industrial", "Alternative", "Ska",
    "Death Metal", "Pranks", "Soundtrack", "Euro-Techno", "Ambient",
    "Trip-Hop", "Vocal", "Jazz+Funk", "Fusion", "Trance", "Classical",
    "Instrumental", "Acid", "House", "Game", "Sound Clip", "Gospel", "Noise",
    "Alt. Rock", "Bass", "Soul", "Punk", "Space", "Meditative",
    "Instrum. Pop", "Instrum. Rock", "Ethnic", "Gothic", "Darkwave",
    "Techno-Indust.", "Electronic", "Pop-Folk", "Eurodance", "Dream",
    "Southern Rock", "Comedy", "Cult", "Gangsta", "Top 40", "Christian Rap",
    "Pop/Funk", "Jungle", "Native American", "Cabaret", "New Wave",
    "Psychadelic", "Rave", "Showtunes", "Trailer", "Lo-Fi", "Tribal",
    "Acid Punk", "Acid Jazz", "Polka", "Retro", "Musical", "Rock & Roll",
    "Hard Rock", "Folk", "Folk/Rock", "National Folk", "Swing", "Fusion",
    "Bebob", "Latin", "Revival", "Celtic", "Bluegrass", "Avantgarde",
    "Gothic Rock", "Progress. Rock", "Psychadel. Rock", "Symphonic Rock",
    "Slow Rock", "Big Band", "Chorus", "Easy Listening", "Acoustic", "Humour",
    "Speech", "Chanson", "Opera", "Chamber Music", "Sonata", "Symphony",
    "Booty Bass", "Primus", "Porn Groove", "Satire",
};

namespace {

void copyField(const uint8_t* trailer, size_t offset, size_t width, char* field)
{
    memcpy(field, trailer + offset, width);
    field[width] = '\0';
}

void storeText(std::optional<std::string>* field, const char* text)
{
    *field = convertToUTF8(text, false);
}

// Every field but the track is stored from every trailer.
void noteSources(bool track, value_sources& sources)
{
    sources.title = "ID3v1 title";
    sources.artist = "ID3v1 artist";
    sources.album = "ID3v1 album";
    sources.comment = "ID3v1 comment";
    sources.year = "ID3v1 year";
    sources.genre = "ID3v1 genre";
    if (track)
        sources.track = "ID3v1 track";
}

}  // namespace

const char* genreName(uint8_t index)
{
    return index < kGenreCount ? genre_table[index] : "Other";
}

bool parseID3v1(const uint8_t* trailer, size_t length, id3v1_tag& tag)
{
    if (length != kID3v1Size || memcmp(trailer, "TAG", 3) != 0)
        return false;
    tag = id3v1_tag{};
    copyField(trailer, 0, 3, tag.identifier);
    copyField(trailer, kID3v1TitleOffset, kID3v1TextWidth, tag.title);
    copyField(trailer, kID3v1ArtistOffset, kID3v1TextWidth, tag.artist);
    copyField(trailer, kID3v1AlbumOffset, kID3v1TextWidth, tag.album);
    copyField(trailer, kID3v1YearOffset, kID3v1YearWidth, tag.year);
    copyField(trailer, kID3v1CommentOffset, kID3v1TextWidth, tag.comment);
    tag.genre = trailer[kID3v1GenreOffset];
    return true;
}

void storeID3v1(id3v1_tag& tag, audio_attrs& attrs, value_sources* sources)
{
    for (char* text : {tag.title, tag.artist, tag.album, tag.comment})
        trimString(text);
    storeText(&attrs.title, tag.title);
    storeText(&attrs.artist, tag.artist);
    storeText(&attrs.album, tag.album);
    storeText(&attrs.comment, tag.comment);
    // Four bytes of digits cannot leave the 32-bit range.
    attrs.year = static_cast<int32_t>(strtol(tag.year, nullptr, 10));
    attrs.genre = genreName(static_cast<uint8_t>(tag.genre));
    // Trimming can zero byte 28 only by removing white space that runs to
    // the end, which zeroes byte 29 too: such a comment gives track 0. The
    // track byte is signed: 128 to 255 give -128 to -1.
    bool hasTrack = tag.comment[kID3v1TrackMarkIndex] == '\0';
    if (hasTrack)
        attrs.track = static_cast<int8_t>(static_cast<uint8_t>(tag.comment[kID3v1TrackIndex]));
    if (sources != nullptr)
        noteSources(hasTrack && attrs.track != 0, *sources);
}

bool retrieveID3v1FromTrailer(const uint8_t* trailer, size_t length, audio_attrs& attrs,
                              value_sources* sources)
{
    id3v1_tag tag;
    if (!parseID3v1(trailer, length, tag))
        return false;
    storeID3v1(tag, attrs, sources);
    return true;
}

bool retrieveID3v1(BFile& file, audio_attrs& attrs, value_sources* sources)
{
    // A file shorter than a trailer has none. Seeking before its start
    // fails and leaves the position where it stood, so without this test
    // the read would take bytes from wherever that was.
    off_t size = 0;
    if (file.GetSize(&size) != B_OK || size < static_cast<off_t>(kID3v1Size))
        return false;
    uint8_t trailer[kID3v1Size] = {};
    file.Seek(-static_cast<off_t>(kID3v1Size), SEEK_END);
    ssize_t count = file.Read(trailer, sizeof(trailer));
    // Only the bytes read are the trailer: a file cut short since its size
    // was taken has no whole one.
    return count > 0
        && retrieveID3v1FromTrailer(trailer, static_cast<size_t>(count), attrs, sources);
}
