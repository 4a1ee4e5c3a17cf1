// Writes the seed corpus of the format readers' fuzz target into the
// folder given: the hostile files of every format that are small, and the
// first bytes of each real file, which hold its headers and tags.
#include <string>
#include <vector>

#include "testing/format_audio.h"
#include "testing/format_hostile.h"
#include "testing/seed_corpus.h"
#include "testing/temp_dir.h"

int main(int argc, char** argv)
{
    constexpr size_t kSeedBytes = 16 * 1024;
    std::vector<std::string> seeds;
    for (const HostileFormatFile& hostile : hostileFormatFiles()) {
        if (hostile.bytes.size() <= kSeedBytes)
            seeds.push_back(hostile.bytes);
    }
    for (const FormatFile& format : taggedFormatFiles())
        seeds.push_back(readFile(formatAudio(format.recipe)).substr(0, kSeedBytes));
    return writeSeedCorpus(argc, argv, seeds);
}
