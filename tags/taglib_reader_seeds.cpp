// Writes the seed corpus of the TagLib reader's fuzz target into the
// folder given: the reader's own seeds, and the classic readers' tags and
// trailers, which TagLib parses too.
#include <string>
#include <vector>

#include "testing/mpeg_frames.h"
#include "testing/hostile_tags.h"
#include "testing/seed_corpus.h"

int main(int argc, char** argv)
{
    std::vector<std::string> seeds = allTagsSeeds();
    for (const std::string& tag : id3v2Seeds())
        seeds.push_back(tag);
    for (const std::string& trailer : id3v1Seeds())
        seeds.push_back(mpegFrames(FrameSpec{}, 1) + trailer);
    return writeSeedCorpus(argc, argv, seeds);
}
