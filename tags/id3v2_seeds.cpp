// Writes the seed corpus of the ID3v2 fuzz target into the folder given:
// tags of both frame layouts made by the project's tag builders, each
// frame of the frame table, traced frames, and tags the reader refuses or
// stops in.
#include <string>

#include "testing/hostile_tags.h"
#include "testing/seed_corpus.h"

int main(int argc, char** argv)
{
    return writeSeedCorpus(argc, argv, id3v2Seeds());
}
