/*
 * Points XDG_DATA_HOME at a test's folder while a guard lives, and prepares folders in which
 * making a database fails. The broken homes change nothing but the disk: a path from the returned
 * list takes effect once it is put in the variable, as a guard does.
 */
#include "testing/data_home.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "testing/raw_xattr.h"
#include "testing/temp_dir.h"

DataHomeGuard::DataHomeGuard(const std::string& folder)
{
    // An unset variable leaves fSaved empty, so the destructor unsets it again instead of leaving
    // an empty value.
    if (const char* saved = getenv("XDG_DATA_HOME"))
        fSaved = saved;
    setenv("XDG_DATA_HOME", folder.c_str(), 1);
}

DataHomeGuard::~DataHomeGuard()
{
    if (fSaved)
        setenv("XDG_DATA_HOME", fSaved->c_str(), 1);
    else
        unsetenv("XDG_DATA_HOME");
}

std::vector<broken_data_home> makeBrokenDataHomes(const TempDir& dir)
{
    writeFile(dir.file("plain-file"), "");

    makeDirectories(dir.file("damaged/stampel"));
    const std::string garbage(8192, '\x5a');
    writeFile(dir.file("damaged/stampel/mime.sqlite"), garbage);
    writeFile(dir.file("damaged/stampel/index.sqlite"), garbage);

    makeDirectories(dir.file("closed"));
    // Root is not held back by mode bits, so 0555 would not keep it from creating files.
    bool root = geteuid() == 0;
    if (root)
        makeUnchangeable(dir.file("closed"));
    else
        chmod(dir.file("closed").c_str(), 0555);

    return {
        {"below a file", dir.file("plain-file/data"), strerror(ENOTDIR), false},
        {"damaged databases", dir.file("damaged"), strerror(EUCLEAN), true},
        {"closed folder", dir.file("closed"), strerror(root ? EPERM : EACCES), false},
    };
}
