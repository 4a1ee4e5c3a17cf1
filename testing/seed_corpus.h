// The main of a seed writer: the seed corpus of a fuzz target, one file
// per seed, into the folder given on the command line.
#pragma once

#include <string>
#include <utility>
#include <vector>

// Writes each of `seeds` (a file name and its bytes) into the folder that
// is the one argument in `argv`; returns main's exit status: 0, or 2 after
// the usage line when the arguments are not one folder. Aborts when a
// file cannot be written.
int writeSeedCorpus(int argc, char** argv,
                    const std::vector<std::pair<std::string, std::string>>& seeds);
// The same for seeds that need no names of their own: seed-0, seed-1, ...
int writeSeedCorpus(int argc, char** argv, const std::vector<std::string>& seeds);
