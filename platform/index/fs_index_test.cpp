// The index calls as a program sees them: each test runs its checks in a
// child process, which starts with no store open, as a program does.
#include "platform/index/fs_index.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "platform/index/volume.h"
#include "platform/storage/node.h"
#include "testing/data_home.h"
#include "testing/raw_xattr.h"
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

// Notes held back on another thread reach the store in their order; one
// of a value read before the store wrote its last group is checked then:
// that group came after another process's change of the file, which it
// could not check for a note it did not hold yet.
TEST(FsIndex, HeldNotesToldAfterAGroupAreCheckedAgainstTheFile)
{
    TempDir dir("volume");
    std::string song = dir.file("song.mp3");
    std::string other = dir.file("other.mp3");
    writeFile(song, "");
    writeFile(other, "");
    rawSetXattr(song, "user.haiku.Audio:Title", stringValue("Read"));
    std::string store = dir.file("data/stampel/index.sqlite");
    EXPECT_EXIT({
        DataHomeGuard home(dir.file("data"));
        connectIndexStore();
        int32_t device = dev_for_path(dir.path().c_str());
        bool passed = fs_create_index(device, "Audio:Title", B_STRING_TYPE, 0) == 0;
        HeldIndexNotes held;
        std::thread worker([&] {
            IndexNoteCapture capture(&held);
            BEntry entry(song.c_str());
            BNode node(&entry);
            type_code type;
            std::string data;
            passed = passed && node.ReadAttrValue("Audio:Title", &type, &data) == B_OK;
        });
        worker.join();
        rawSetXattr(song, "user.haiku.Audio:Title", stringValue("Changed"));
        {
            IndexStore another;
            BEntry entry(song.c_str());
            std::shared_ptr<NodeHandle> handle;
            entry.GetNodeHandle(&handle);
            passed = passed && another.Open(store, false) == B_OK;
            another.NoteValue({song, handle}, "Audio:Title", B_STRING_TYPE, "Changed", 8);
            passed = passed && another.Flush() == B_OK;
        }
        BEntry otherEntry(other.c_str());
        BNode otherNode(&otherEntry);
        otherNode.WriteAttr("Audio:Title", B_STRING_TYPE, 0, "Other", 6);
        std::vector<index_summary> indices;
        passed = passed && listVolumeIndices(device, &indices) == B_OK;
        held.Tell();
        finish(passed && finishIndexUpdates() == B_OK);
    }, testing::ExitedWithCode(0), "passed");
    EXPECT_EQ(sqliteRows(store, "SELECT value FROM entries ORDER BY value"),
              (std::vector<sqlite_row>{{"Changed"}, {"Other"}}));
}

namespace {

// A process that tags with --jobs beside another writer of its store: a
// song whose title one piece of work reads as "Read" while another
// writer changes it to "Changed" and commits, and a second song whose
// notes fill the groups that this process's background writer takes.
// `interleave` runs in the child with both songs' paths and the store,
// the index and the writer ready, and tells the held notes; the index
// must then say what the file says.
void expectIndexFollowsTheFile(
    const std::function<bool(const std::string& song, BNode* other, const std::string& store)>&
        interleave)
{
    TempDir dir("volume");
    std::string song = dir.file("song.mp3");
    std::string other = dir.file("other.mp3");
    writeFile(song, "");
    writeFile(other, "");
    rawSetXattr(song, "user.haiku.Audio:Title", stringValue("Read"));
    std::string store = dir.file("data/stampel/index.sqlite");
    EXPECT_EXIT({
        DataHomeGuard home(dir.file("data"));
        connectIndexStore();
        int32_t device = dev_for_path(dir.path().c_str());
        bool passed = fs_create_index(device, "Audio:Title", B_STRING_TYPE, 0) == 0;
        writeIndexInBackground();
        BEntry otherEntry(other.c_str());
        BNode otherNode(&otherEntry);
        otherNode.WriteAttr("Audio:Title", B_STRING_TYPE, 0, "Other", 6);
        passed = interleave(song, &otherNode, store) && passed;
        finish(passed && finishIndexUpdates() == B_OK);
    }, testing::ExitedWithCode(0), "passed");
    EXPECT_EQ(sqliteRows(store, "SELECT value FROM entries ORDER BY value"),
              (std::vector<sqlite_row>{{"Changed"}, {"Other 2"}}));
}

// Reads the song's title on a thread of its own into `held`, as a worker
// of --jobs does.
bool readOnWorker(const std::string& song, HeldIndexNotes* held)
{
    bool read = false;
    std::thread worker([&] {
        IndexNoteCapture capture(held);
        BEntry entry(song.c_str());
        BNode node(&entry);
        type_code type;
        std::string data;
        read = node.ReadAttrValue("Audio:Title", &type, &data) == B_OK;
    });
    worker.join();
    return read;
}

// A note of `other` once the group that holds its first is old enough to
// go to the background writer (half the group age of kGroupAge).
void handOverAGroup(BNode* other)
{
    usleep(1100 * 1000);
    other->WriteAttr("Audio:Title", B_STRING_TYPE, 0, "Other 2", 8);
}

}  // namespace

// The note is told while the group before it waits for the write lock:
// no group has ended since the work began, yet the group's version
// already holds the other writer's commit, which came after the read.
TEST(FsIndex, ANoteToldWhileTheGroupBeforeWaitsForTheLockIsChecked)
{
    expectIndexFollowsTheFile([](const std::string& song, BNode* other,
                                 const std::string& store) {
        HeldIndexNotes held;
        bool passed = readOnWorker(song, &held);
        rawSetXattr(song, "user.haiku.Audio:Title", stringValue("Changed"));
        passed = sqliteRows(store, "UPDATE flushes SET count = count + 1").empty() && passed;
        DatabaseWriteLock lock(store);
        handOverAGroup(other);
        held.Tell();
        return passed && lock.Held();
    });
}

// The group was taken before the work began, and reads its version after
// the other writer's commit, which came after the read.
TEST(FsIndex, ANoteReadBeforeTheVersionOfAGroupTakenEarlierIsChecked)
{
    expectIndexFollowsTheFile([](const std::string& song, BNode* other,
                                 const std::string& store) {
        DatabaseWriteLock lock(store);
        handOverAGroup(other);
        HeldIndexNotes held;
        bool passed = readOnWorker(song, &held);
        rawSetXattr(song, "user.haiku.Audio:Title", stringValue("Changed"));
        passed = lock.Commit("UPDATE flushes SET count = count + 1") && passed;
        std::vector<index_summary> indices;
        passed = listVolumeIndices(dev_for_path(song.c_str()), &indices) == B_OK && passed;
        held.Tell();
        return passed;
    });
}
