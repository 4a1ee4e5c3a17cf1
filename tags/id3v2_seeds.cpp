// Writes the seed corpus of the ID3v2 fuzz target into the folder given:
// tags of both frame layouts made by the project's tag builders, each
// frame of the frame table, traced frames, and tags the reader refuses or
// stops in.
#include <cstdio>
#include <string>
#include <vector>

#include "testing/id3_builders.h"
#include "testing/temp_dir.h"

namespace {

std::string frame(uint8_t major, const std::string& id, const std::string& text,
                  uint8_t encoding = 0)
{
    return id3v2Frame(major, id, textBody(text, encoding));
}

std::string allFrames2()
{
    return frame(2, "TT2", "Song") + frame(2, "TP1", "Band") + frame(2, "TAL", "Album")
        + frame(2, "TCO", "(17)(18)Eurodisco") + frame(2, "TRK", "07/12")
        + frame(2, "TYE", "1999") + frame(2, "COM", "engComment") + frame(2, "TEN", "LAME")
        + frame(2, "WXX", "http://example.org") + frame(2, "TXX", "value");
}

std::string allFrames3()
{
    return frame(3, "TIT2", "Caf\xE9") + frame(3, "TPE1", "Band") + frame(3, "TALB", "Album")
        + frame(3, "TCON", "((Live) Mix") + frame(3, "TRCK", "3") + frame(3, "TYER", "2001")
        + frame(3, "COMM", "engComment") + frame(3, "TENC", "LAME")
        + frame(3, "WXXX", "http://example.org") + frame(3, "TXXX", "value")
        + frame(3, "TIT2", "\xFF\xFES", 1);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    const std::vector<std::string> seeds = {
        id3v2Tag(2, allFrames2(), 64),
        id3v2Tag(3, allFrames3(), 64),
        id3v2Tag(0, frame(0, "TT2", "Song")),
        id3v2Tag(4, frame(3, "TIT2", "Song")),
        id3v2Header(3, 8183) + allFrames3(),
        id3v2HeaderWithSizeBytes(3, {0x00, 0x00, 0x01, 0x80}) + allFrames3(),
        id3v2Tag(3, frame(3, "TIT2", "Song") + id3v2FrameHeader(3, "TXXX", 1025)),
        (id3v2Header(3, 4000) + allFrames3()).substr(0, 60),
    };
    for (size_t i = 0; i < seeds.size(); i++)
        writeFile(std::string(argv[1]) + "/seed-" + std::to_string(i), seeds[i]);
    return 0;
}
