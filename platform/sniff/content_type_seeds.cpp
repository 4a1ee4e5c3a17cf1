// Writes the seed corpus of content_type_fuzz into the folder argv[1]: a
// file of each audio format and container, the sniffers' hostile files,
// and MPEG audio behind an ID3v2 tag.
#include <string>
#include <utility>
#include <vector>

#include "testing/container_builders.h"
#include "testing/hostile_containers.h"
#include "testing/id3_builders.h"
#include "testing/mpeg_frames.h"
#include "testing/seed_corpus.h"

namespace {

std::vector<std::pair<std::string, std::string>> seeds()
{
    std::vector<std::pair<std::string, std::string>> files;
    for (const format_file& file : formatFiles())
        files.emplace_back(file.name, file.bytes);
    int index = 0;
    for (const auto& [name, bytes] : hostileContainerFiles()) {
        // The hostile files' names hold spaces; the seeds' need not.
        files.emplace_back("hostile-" + std::to_string(index++), bytes);
    }
    files.emplace_back("mpeg", id3v2Tag(3, id3v2Frame(3, "TIT2", textBody("Song")))
                                   + mpegFrames(FrameSpec{}, 10));
    return files;
}

}  // namespace

int main(int argc, char** argv)
{
    return writeSeedCorpus(argc, argv, seeds());
}
