// Writing a seed corpus.
#include "testing/seed_corpus.h"

#include <cstdio>

#include "testing/temp_dir.h"

int writeSeedCorpus(int argc, char** argv,
                    const std::vector<std::pair<std::string, std::string>>& seeds)
{
    if (argc != 2) {
        // argc can be 0, and then there is no program name to print.
        fprintf(stderr, "usage: %s FOLDER\n", argc > 0 ? argv[0] : "seeds");
        return 2;
    }
    for (const auto& [name, bytes] : seeds)
        writeFile(std::string(argv[1]) + "/" + name, bytes);
    return 0;
}

// Names the seeds by position and passes them on. The pair type of the list selects the other
// overload, which checks the arguments, so a wrong command line is reported from there.
int writeSeedCorpus(int argc, char** argv, const std::vector<std::string>& seeds)
{
    std::vector<std::pair<std::string, std::string>> named;
    for (size_t i = 0; i < seeds.size(); i++)
        named.emplace_back("seed-" + std::to_string(i), seeds[i]);
    return writeSeedCorpus(argc, argv, named);
}
