// Where each value of one file's record came from, for a user who asks
// (stampel-attr why). The readers note a source only when given a record
// of them, so that a run that does not ask pays nothing for it.
#pragma once

#include <string>

// One text per field of audio_attrs: the tag kind and version with the
// frame or field ("ID3v2.3 TIT2", "Vorbis comment ARTIST", "MP4 ©nam"),
// "file name (Artist - Title)", "folder layout (Artist/Album/NN Title)" or
// "stream". Empty where no source stored the field. A record is made
// empty.
struct value_sources {
    std::string title;
    std::string artist;
    std::string album;
    std::string comment;
    std::string genre;
    std::string year;
    std::string track;
    std::string bitrate;
    std::string length;
    std::string framerate;
};
