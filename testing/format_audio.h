// Real files of every format that --all-tags reads besides MPEG audio: a
// tone made by sox, encoded by the format's own encoder (or ffmpeg, for
// MP4 and WMA) and tagged the way that format's taggers tag it, with
// texts that are not ASCII. Each is made once and kept in the build tree.
#pragma once

#include <string>
#include <vector>

#include "testing/audio_record.h"

constexpr double kFormatToneSeconds = 7.3;

// One file of the set: how it is stored and what its tags say.
struct FormatFile {
    std::string name;      // the file's name in a library
    std::string type;      // its stored MIME type
    std::string recipe;    // the name it is made and kept under
    RecordValues tags;     // what its tags hold, as the record holds them
    int sampleRate = 0;    // of its stream
    bool playable = true;  // false for a file built without its encoder, which no decoder plays
};

// The set: each format once, FLAC and MP4 AAC also under another format's
// name (typed by their content).
std::vector<FormatFile> taggedFormatFiles();

// The path of the file made by `recipe` (FormatFile::recipe), made on
// first use (safe when several test processes ask at once); aborts when a
// tool fails.
std::string formatAudio(const std::string& recipe);

// A FLAC file holding a PICTURE block of `pictureBytes` bytes of image
// data (at most 16 MiB less its header) before its Vorbis comment,
// tagged as taggedFormatFiles()' FLAC is.
std::string flacWithPicture(size_t pictureBytes);

// The playing time that ffprobe reports for the file at `path`, in
// seconds; negative when it reports none.
double ffprobeSeconds(const std::string& path);
