// Writes the seed corpus of the ID3v1 fuzz target into the folder given:
// trailers of both forms made by the project's tag builders.
#include <string>

#include "testing/hostile_tags.h"
#include "testing/seed_corpus.h"

int main(int argc, char** argv)
{
    return writeSeedCorpus(argc, argv, id3v1Seeds());
}
