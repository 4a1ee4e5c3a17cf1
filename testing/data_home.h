// Data homes for tests: XDG_DATA_HOME, where the platform layer keeps its
// databases, pointed at a folder of the test, and data homes in which no
// database can be made.
#pragma once

#include <optional>
#include <string>
#include <vector>

class TempDir;

// Points XDG_DATA_HOME at `folder` for as long as the guard lives.
class DataHomeGuard {
public:
    explicit DataHomeGuard(const std::string& folder);
    ~DataHomeGuard();
    DataHomeGuard(const DataHomeGuard&) = delete;
    DataHomeGuard& operator=(const DataHomeGuard&) = delete;

private:
    std::optional<std::string> fSaved;
};

struct broken_data_home {
    std::string label;
    std::string folder;  // the value for XDG_DATA_HOME
    std::string reason;  // the system's text for why nothing can be stored
    // Whether store files are there, damaged: a tagging run then also
    // reports that the index could not be updated.
    bool holdsDamagedStores;
};

// Makes, in `dir`, one data home for each way of refusing a database:
// one below a regular file (ENOTDIR), one with damaged mime.sqlite and
// index.sqlite files (EUCLEAN), one whose folder takes no new files (the
// immutable flag as root, EPERM; mode 0555 otherwise, EACCES).
std::vector<broken_data_home> makeBrokenDataHomes(const TempDir& dir);
