// The index calls as a program sees them: each test runs its checks in a
// child process, which starts with no store open, as a program does.
#include "platform/index/fs_index.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include <gtest/gtest.h>

#include "platform/index/volume.h"
#include "platform/storage/node.h"
#include "testing/data_home.h"
#include "testing/sqlite_rows.h"
#include "testing/temp_dir.h"

namespace {

[[noreturn]] void finish(bool passed)
{
    fputs(passed ? "passed" : "failed", stderr);
    exit(passed ? 0 : 1);
}

bool failsWith(int result, int error)
{
    return result == -1 && errno == error;
}

}  // namespace

TEST(FsIndex, IndicesOfAProcessRecordItsWritesAndAreListed)
{
    TempDir dir("volume");
    writeFile(dir.file("song.mp3"), "");
    EXPECT_EXIT({
        DataHomeGuard home(dir.file("data"));
        connectIndexStore();
        int32_t device = dev_for_path(dir.path().c_str());
        bool passed = device >= 0 && dev_for_path(dir.file("song.mp3").c_str()) == device
            && fs_create_index(device, "Audio:Title", B_STRING_TYPE, 0) == 0
            && failsWith(fs_create_index(device, "Audio:Title", B_INT32_TYPE, 0), B_FILE_EXISTS)
            && fs_create_index(device, "Audio:Year", B_INT32_TYPE, 0) == 0
            && failsWith(fs_create_index(device + 1, "Audio:Year", B_INT32_TYPE, 0), ENODEV);
        BEntry entry(dir.file("song.mp3").c_str());
        BNode node(&entry);
        node.WriteAttr("Audio:Title", B_STRING_TYPE, 0, "Song", 5);
        std::vector<index_summary> indices;
        passed = passed && listVolumeIndices(device, &indices) == B_OK && indices.size() == 2
            && indices[0].name == "Audio:Title" && indices[0].type == B_STRING_TYPE
            && indices[0].entryCount == 1 && indices[1].name == "Audio:Year"
            && indices[1].entryCount == 0;
        node.WriteAttr("Audio:Year", B_INT32_TYPE, 0, &device, sizeof(device));
        finish(passed);
    }, testing::ExitedWithCode(0), "passed");
    // The last write waited in memory until the process ended.
    EXPECT_EQ(sqliteRows(dir.file("data/stampel/index.sqlite"),
                         "SELECT count(*) FROM entries"),
              (std::vector<sqlite_row>{{"2"}}));
}

TEST(FsIndex, WithoutAStoreNothingIsListedOrMade)
{
    TempDir dir("volume");
    writeFile(dir.file("song.mp3"), "");
    EXPECT_EXIT({
        DataHomeGuard home(dir.file("data"));
        connectIndexStore();
        int32_t device = dev_for_path(dir.path().c_str());
        BEntry entry(dir.file("song.mp3").c_str());
        BNode node(&entry);
        node.WriteAttr("Audio:Title", B_STRING_TYPE, 0, "Song", 5);
        std::vector<index_summary> indices(1);
        finish(listVolumeIndices(device, &indices) == B_OK && indices.empty()
               && listVolumeIndices(-1, &indices) == statusFromErrno(ENODEV));
    }, testing::ExitedWithCode(0), "passed");
    EXPECT_FALSE(std::filesystem::exists(dir.file("data")));
}
