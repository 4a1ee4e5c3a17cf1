// Makes a few small MP3 files in a folder, for trying stampel out: silent
// MPEG audio frames, named as people name their songs. One carries an
// ID3v2.3 tag, one an ID3v1.1 trailer, and one only its name; beside them
// lies a text file named like a song, which is not audio. No file gets a
// stored type: that is what stampel-attr mimeset is for.
#include <cstdio>
#include <string>

#include "testing/id3_builders.h"
#include "testing/mpeg_frames.h"
#include "testing/temp_dir.h"

namespace {

struct Example {
    const char* name;
    FrameSpec frameSpec;
    int frames;
    std::string tag;
    std::string trailer;
};

std::string textFrame(const char* id, const char* text)
{
    return id3v2Frame(3, id, textBody(text));
}

// A tag as taggers write it: the frames, then padding.
std::string exampleTag()
{
    return id3v2Tag(3,
                    textFrame("TPE1", "The Examples") + textFrame("TIT2", "First Song")
                        + textFrame("TALB", "Demo Tape") + textFrame("TYER", "2024")
                        + textFrame("TRCK", "1/3") + textFrame("TCON", "(17)Rock")
                        + textFrame("TENC", "stampel-make-examples"),
                    256);
}

std::string exampleTrailer()
{
    return id3v1Trailer({.title = "Second Song",
                         .artist = "The Examples",
                         .album = "Demo Tape",
                         .year = "2024",
                         .comment = "an ID3v1.1 trailer",
                         .track = 2,
                         .genre = 17});
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    const Example examples[] = {
        {"01 first song.mp3", {MpegVersion::Mpeg1, 3, 128, 44100, false}, 1150, exampleTag(), ""},
        {"02 second song.mp3", {MpegVersion::Mpeg1, 3, 192, 48000, false}, 800, "",
         exampleTrailer()},
        {"Second_Band_-_Another_Song.mp3", {MpegVersion::Mpeg2, 3, 64, 22050, true}, 600, "", ""},
    };
    for (const Example& example : examples) {
        std::string path = std::string(argv[1]) + "/" + example.name;
        writeFile(path, example.tag + mpegFrames(example.frameSpec, example.frames) + example.trailer);
    }
    writeFile(std::string(argv[1]) + "/liner notes.mp3", "Recorded in one afternoon.\n");
    return 0;
}
