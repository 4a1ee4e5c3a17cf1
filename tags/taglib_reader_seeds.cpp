// Writes the seed corpus of the TagLib reader's fuzz target into the
// folder given: the reader's own seeds, and the classic readers' tags and
// trailers, which TagLib parses too.
#include <cstdio>
#include <string>
#include <vector>

#include "testing/mpeg_frames.h"
#include "testing/hostile_tags.h"
#include "testing/temp_dir.h"

int main(int argc, char** argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    std::vector<std::string> seeds = allTagsSeeds();
    for (const std::string& tag : id3v2Seeds())
        seeds.push_back(tag);
    for (const std::string& trailer : id3v1Seeds())
        seeds.push_back(mpegFrames(FrameSpec{}, 1) + trailer);
    for (size_t i = 0; i < seeds.size(); i++)
        writeFile(std::string(argv[1]) + "/seed-" + std::to_string(i), seeds[i]);
    return 0;
}
