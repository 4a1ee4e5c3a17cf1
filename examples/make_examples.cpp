// Makes a few small MP3 files in a folder, for trying stampel out: silent
// MPEG audio frames, named as people name their songs, each given the
// stored type audio/x-mpeg.
#include <cstdio>
#include <string>

#include "testing/mpeg_frames.h"
#include "testing/raw_xattr.h"
#include "testing/temp_dir.h"

namespace {

struct Example {
    const char* name;
    FrameSpec spec;
    int frames;
};

const Example kExamples[] = {
    {"The Examples - First Song.mp3", {MpegVersion::Mpeg1, 3, 128, 44100, false}, 1150},
    {"Second_Band_-_Another_Song.mp3", {MpegVersion::Mpeg1, 3, 192, 48000, false}, 800},
    {"untitled.mp3", {MpegVersion::Mpeg2, 3, 64, 22050, true}, 600},
};

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    for (const Example& example : kExamples) {
        std::string path = std::string(argv[1]) + "/" + example.name;
        writeFile(path, mpegFrames(example.spec, example.frames));
        setStoredType(path);
    }
    return 0;
}
