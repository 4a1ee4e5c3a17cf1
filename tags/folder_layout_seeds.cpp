// Writes the seed corpus of the folder layout's fuzz target into the
// folder given: a path and a stem, a line feed between them, of each
// layout that counts and of some that do not.
#include <string>
#include <utility>
#include <vector>

#include "testing/seed_corpus.h"

int main(int argc, char** argv)
{
    const std::vector<std::pair<std::string, std::string>> seeds = {
        {"artist-album", "Can/Tago Mago/01 Paperhouse.mp3\n01 Paperhouse"},
        {"dash-title", "Can/Tago Mago/02 - Mushroom.mp3\n02 - Mushroom"},
        {"dash-folder", "Music/Can - Ege Bamyasi/3. Spoon.mp3\n3. Spoon"},
        {"collection", "/home/u/Various Artists/Hits/01 Song.mp3\n01 Song"},
        {"dots", "./Tago Mago//01 Halleluhwah.flac\n01 - Holger - Halleluhwah"},
    };
    return writeSeedCorpus(argc, argv, seeds);
}
