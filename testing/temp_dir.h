// Fresh folders for tests, under the build tree: some /tmp file systems
// have no user extended attributes.
#pragma once

#include <string>

class TempDir {
public:
    // Makes a new empty folder whose name starts with `label`.
    explicit TempDir(const std::string& label);
    // Removes the folder and everything in it, clearing immutable flags.
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return fPath; }
    // Returns path() + "/" + `name`.
    std::string file(const std::string& name) const;

private:
    std::string fPath;
};

// Writes `bytes` to a new file at `path`; aborts the test run on failure.
void writeFile(const std::string& path, const std::string& bytes);
// Returns the content of the file at `path` (empty when unreadable).
std::string readFile(const std::string& path);
// Makes the folder `path` (and its parents).
void makeDirectories(const std::string& path);
