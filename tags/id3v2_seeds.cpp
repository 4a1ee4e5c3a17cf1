// Writes the seed corpus of the ID3v2 fuzz target into the folder given:
// tags of both frame layouts made by the project's tag builders, each
// frame of the frame table, traced frames, and tags the reader refuses or
// stops in.
#include <cstdio>
#include <string>

#include "testing/hostile_tags.h"
#include "testing/temp_dir.h"

int main(int argc, char** argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    const std::vector<std::string> seeds = id3v2Seeds();
    for (size_t i = 0; i < seeds.size(); i++)
        writeFile(std::string(argv[1]) + "/seed-" + std::to_string(i), seeds[i]);
    return 0;
}
