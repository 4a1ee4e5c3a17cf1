// Read-only files: reads, seeks, and which nodes open at all (and which
// are never opened, not even for a moment).
#include "platform/storage/file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <utility>

#include <gtest/gtest.h>

#include "testing/open_watch.h"
#include "testing/temp_dir.h"

TEST(File, ReadsAndSeeksLikeAStream)
{
    TempDir dir("file");
    writeFile(dir.file("f"), "0123456789");
    BEntry entry(dir.file("f").c_str());
    BFile file;
    EXPECT_NE(file.InitCheck(), B_OK);
    ASSERT_EQ(file.SetTo(&entry, B_READ_ONLY), B_OK);

    char buffer[16] = {};
    EXPECT_EQ(file.Read(buffer, 4), 4);
    EXPECT_EQ(std::string(buffer, 4), "0123");
    EXPECT_EQ(file.Position(), 4);
    EXPECT_EQ(file.Seek(-3, SEEK_END), 7);
    EXPECT_EQ(file.Read(buffer, 16), 3);
    EXPECT_EQ(std::string(buffer, 3), "789");
    EXPECT_EQ(file.Read(buffer, 16), 0);
    EXPECT_EQ(file.ReadAt(2, buffer, 2), 2);
    EXPECT_EQ(std::string(buffer, 2), "23");
    EXPECT_EQ(file.Position(), 10);

    off_t size = 0;
    EXPECT_EQ(file.GetSize(&size), B_OK);
    EXPECT_EQ(size, 10);
}

TEST(File, SeekBeforeTheStartFailsAndKeepsThePosition)
{
    TempDir dir("file-seek");
    writeFile(dir.file("f"), "0123456789");
    BEntry entry(dir.file("f").c_str());
    BFile file;
    ASSERT_EQ(file.SetTo(&entry, B_READ_ONLY), B_OK);
    file.Seek(5, SEEK_SET);
    EXPECT_LT(file.Seek(-128, SEEK_END), 0);
    EXPECT_EQ(file.Position(), 5);
}

TEST(File, OnlyRegularFilesOpen)
{
    TempDir dir("file-kinds");
    writeFile(dir.file("real"), "x");
    makeDirectories(dir.file("folder"));
    ASSERT_EQ(symlink("real", dir.file("link").c_str()), 0);
    // A FIFO must fail at once instead of waiting for a writer.
    ASSERT_EQ(mkfifo(dir.file("fifo").c_str(), 0600), 0);
    for (const char* name : {"folder", "link", "fifo", "missing"}) {
        BEntry entry(dir.file(name).c_str());
        BFile file;
        EXPECT_NE(file.SetTo(&entry, B_READ_ONLY), B_OK) << name;
        char byte;
        EXPECT_LT(file.Read(&byte, 1), 0) << name;
    }
}

TEST(File, OpensReadOnly)
{
    TempDir dir("file-readonly");
    writeFile(dir.file("f"), "x");
    chmod(dir.file("f").c_str(), 0444);
    BEntry entry(dir.file("f").c_str());
    BFile file;
    EXPECT_EQ(file.SetTo(&entry, B_READ_ONLY), B_OK);
    EXPECT_NE(file.SetTo(&entry, 2), B_OK);
}

TEST(File, ANodeOfAnotherKindIsNeverOpened)
{
    TempDir dir("file-never");
    ASSERT_EQ(mkfifo(dir.file("fifo").c_str(), 0600), 0);
    makeDirectories(dir.file("folder"));
    // A file when the entry is made, a FIFO by the time it is opened.
    writeFile(dir.file("swapped"), "x");
    BEntry swapped(dir.file("swapped").c_str());
    ASSERT_TRUE(swapped.IsFile());
    ASSERT_EQ(rename(dir.file("fifo").c_str(), dir.file("swapped").c_str()), 0);
    ASSERT_EQ(mkfifo(dir.file("fifo").c_str(), 0600), 0);

    const std::pair<const char*, int> cases[] = {
        {"fifo", EINVAL}, {"folder", EISDIR}, {"swapped", EINVAL}};
    for (const auto& [name, error] : cases) {
        OpenWatch watch(dir.file(name));
        ASSERT_TRUE(watch.Watching()) << name;
        BEntry entry(dir.file(name).c_str());
        BFile file;
        EXPECT_EQ(file.SetTo(name == std::string("swapped") ? &swapped : &entry, B_READ_ONLY),
                  statusFromErrno(error)) << name;
        EXPECT_FALSE(watch.SawOpen()) << name;
    }
}
