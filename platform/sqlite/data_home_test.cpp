// The data home: where the stores live and the checks made before one
// is opened there.
#include "platform/sqlite/data_home.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <optional>

#include <gtest/gtest.h>

#include "testing/raw_xattr.h"
#include "testing/temp_dir.h"

namespace {

// Sets or unsets one environment variable for the life of the guard.
class VariableGuard {
public:
    VariableGuard(const char* name, const char* value)
        : fName(name)
    {
        // The value is copied into a string because the pointer from getenv may no longer be valid
        // after the setenv or unsetenv below.
        if (const char* saved = getenv(name))
            fSaved = saved;
        if (value != nullptr)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~VariableGuard()
    {
        if (fSaved)
            setenv(fName, fSaved->c_str(), 1);
        else
            unsetenv(fName);
    }

private:
    const char* fName;
    // Empty when the variable was unset, which the destructor restores with unsetenv; a variable
    // set to "" is held as an empty string and set again.
    std::optional<std::string> fSaved;
};

}  // namespace

TEST(DataHome, OnlyAnAbsoluteDataHomeIsTaken)
{
    struct home_case {
        const char* dataHome;
        const char* home;
        status_t status;
        std::string path;
    };
    const home_case cases[] = {
        {"/data", "/home/u", B_OK, "/data/stampel/index.sqlite"},
        {"", "/home/u", B_OK, "/home/u/.local/share/stampel/index.sqlite"},
        {"relative/data", "/home/u", B_OK, "/home/u/.local/share/stampel/index.sqlite"},
        {nullptr, "/home/u", B_OK, "/home/u/.local/share/stampel/index.sqlite"},
        {nullptr, "", B_ENTRY_NOT_FOUND, ""},
        {nullptr, nullptr, B_ENTRY_NOT_FOUND, ""},
    };
    for (const home_case& c : cases) {
        // Both guards end with each pass of the loop, so no case sees the variables of the one
        // before.
        VariableGuard dataHome("XDG_DATA_HOME", c.dataHome);
        VariableGuard home("HOME", c.home);
        std::string path;
        EXPECT_EQ(dataFilePath("index.sqlite", &path), c.status);
        // The path is compared only on success; a failing case compares "" with its empty path.
        EXPECT_EQ(c.status == B_OK ? path : "", c.path);
    }
}

TEST(DataHome, PreparingMakesThePrivateFolderAndTheEmptyFile)
{
    TempDir dir("data-home");
    // None of a, b and stampel exists yet, so makeFolders recurses up to the temporary folder and
    // makes each on the way back.
    std::string path = dir.file("a/b/stampel/index.sqlite");
    ASSERT_EQ(prepareDataFile(path), B_OK);
    struct stat info;
    ASSERT_EQ(stat(dir.file("a/b/stampel").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_size, 0);
    // A second call must leave an existing store alone: the open has O_CREAT but no O_TRUNC.
    writeFile(path, "kept");
    EXPECT_EQ(prepareDataFile(path), B_OK);
    EXPECT_EQ(readFile(path), "kept");
}

TEST(DataHome, PreparingGivesTheSystemsReason)
{
    TempDir dir("data-home");
    writeFile(dir.file("file"), "");
    // The stat of file/stampel fails with ENOTDIR, not ENOENT, so makeFolders returns before any
    // mkdir.
    EXPECT_EQ(prepareDataFile(dir.file("file/stampel/index.sqlite")), statusFromErrno(ENOTDIR));

    makeDirectories(dir.file("closed/stampel"));
    // Made before the folder is closed, so that the open finds the file and the access check on
    // the folder is what fails.
    writeFile(dir.file("closed/stampel/index.sqlite"), "");
    ASSERT_TRUE(makeUnchangeable(dir.file("closed/stampel")));
    // The file may be written, but the log beside it could not be made.
    EXPECT_EQ(prepareDataFile(dir.file("closed/stampel/index.sqlite")),
              statusFromErrno(geteuid() == 0 ? EPERM : EACCES));
}
