// Writes the seed corpus of the plain ID3v1 reader's differential target
// into the folder given: the classic reader's trailers and a few of
// ID3v1.0 and 1.1, each without its "TAG", which the target puts back.
#include <string>
#include <vector>

#include "testing/hostile_tags.h"
#include "testing/id3_builders.h"
#include "testing/seed_corpus.h"

int main(int argc, char** argv)
{
    std::vector<std::string> trailers = id3v1Seeds();
    trailers.push_back(id3v1Trailer({" Title\t", "Artist", "Album", " 1999", "Comment ", 7, 17, ' '}));
    trailers.push_back(id3v1Trailer({"Caf\xE9", "", "", "-12", " Long comment of thirty bytes!", -1, 200}));
    std::vector<std::string> seeds;
    for (const std::string& trailer : trailers)
        seeds.push_back(trailer.size() > 3 ? trailer.substr(3) : trailer);
    return writeSeedCorpus(argc, argv, seeds);
}
