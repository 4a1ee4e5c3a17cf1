// Writes the seed corpus of the ID3v1 fuzz target into the folder given:
// trailers of both forms made by the project's tag builders.
#include <cstdio>
#include <string>
#include <vector>

#include "testing/id3_builders.h"
#include "testing/temp_dir.h"

int main(int argc, char** argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    const std::vector<std::string> seeds = {
        id3v1Trailer({"Song", "Band", "Album", "1999", "Comment", -1, 17}),
        id3v1Trailer({.title = "Caf\xE9", .year = "  99", .comment = "ID3v1.1", .track = 200,
                      .genre = 110}),
        id3v1Trailer({.title = "Padded", .artist = "With spaces", .fill = ' '}),
        std::string("TAG") + std::string(125, '\0'),
    };
    for (size_t i = 0; i < seeds.size(); i++)
        writeFile(std::string(argv[1]) + "/seed-" + std::to_string(i), seeds[i]);
    return 0;
}
