// stampel-attr sync --watch run end to end as a user leaves it running: each
// change to the library is followed, the attributes and the index saying
// what the files say after each, and a stop signal ends it cleanly.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "stampel-attr/sync_fixture.h"
#include "testing/id3_builders.h"
#include "testing/indexed_values.h"
#include "testing/mpeg_frames.h"
#include "testing/raw_xattr.h"
#include "testing/sqlite_rows.h"
#include "testing/test_library.h"

namespace {

std::string song(const std::string& title)
{
    return id3v2Tag(3, id3v2Frame(3, "TIT2", textBody(title))) + mpegFrames(FrameSpec{}, 40);
}

std::string untaggedSong()
{
    return mpegFrames(FrameSpec{}, 40);
}

// Waits, generously, for `done`: the watch's speed is measured by a
// benchmark, this only needs it to get there.
bool eventually(const std::function<bool()>& done)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return done();
}

size_t countOf(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        count++;
    return count;
}

class SyncWatchTest : public SyncFixture {
protected:
    // Starts the watch of `lib` and waits for its first pass to end.
    void StartWatch()
    {
        fWatch = std::make_unique<RunningTool>(
            STAMPEL_ATTR_BINARY, std::vector<std::string>{"sync", "--watch", "lib"},
            fDir.path(), environment_list{{"XDG_DATA_HOME", fDir.file(".data")}});
        ASSERT_TRUE(eventually([this] { return countOf(fWatch->Err(), "sync: ") == 1; }))
            << fWatch->Err();
    }

    // Waits until the index holds what the files under lib hold, then
    // holds the two against each other.
    void ExpectIndexBecomesTheFiles()
    {
        auto same = [this] {
            return indexRowsBelow(Store(), fDir.file("lib"))
                == indexRowsOfFiles(Store(), fDir.file("lib"));
        };
        eventually(same);
        EXPECT_EQ(indexRowsBelow(Store(), fDir.file("lib")),
                  indexRowsOfFiles(Store(), fDir.file("lib")));
    }

    // Waits until `file`'s attribute `name` holds `value`.
    void ExpectBecomes(const std::string& file, const std::string& name,
                       const std::optional<std::string>& value)
    {
        EXPECT_TRUE(eventually([&] { return Attribute(file, name) == value; }))
            << file << " " << name << "; stderr: " << fWatch->Err();
    }

    std::unique_ptr<RunningTool> fWatch;
};

}  // namespace

TEST_F(SyncWatchTest, EachChangeToTheLibraryIsFollowedWhileItHappens)
{
    makeDirectories(fDir.file("lib/Artist/Album"));
    addFile("lib/edited.mp3", song("Old edited"));
    addFile("lib/rewritten.mp3", song("Old rewritten"));
    addFile("lib/moved.mp3", song("Moved"));
    addFile("lib/out.mp3", song("Out"));
    addFile("lib/removed.mp3", song("Removed"));
    StartWatch();
    ASSERT_EQ(Attribute("lib/edited.mp3", "Audio:Title"), stringValue("Old edited"));
    ASSERT_EQ(attr({"set", "Audio:Comment", "mine", "lib/edited.mp3"}).status, 0);
    ASSERT_EQ(attr({"set", "Audio:Comment", "mine too", "lib/moved.mp3"}).status, 0);
    ExpectIndexBecomesTheFiles();

    // A file still being written is not read; once closed it is, and,
    // untagged, gets what its folders say, as a pass over lib gives it.
    const std::string growing = fDir.file("lib/Artist/Album/01 Title.mp3");
    const std::string bytes = untaggedSong();
    int fd = open(growing.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, bytes.data(), bytes.size() / 2), static_cast<ssize_t>(bytes.size() / 2));
    addFile("lib/copied.mp3", song("Copied"));
    ExpectBecomes("lib/copied.mp3", "Audio:Title", stringValue("Copied"));
    EXPECT_EQ(Attribute("lib/Artist/Album/01 Title.mp3", "BEOS:TYPE"), std::nullopt);
    ASSERT_EQ(write(fd, bytes.data() + bytes.size() / 2, bytes.size() - bytes.size() / 2),
              static_cast<ssize_t>(bytes.size() - bytes.size() / 2));
    close(fd);
    ExpectBecomes("lib/Artist/Album/01 Title.mp3", "Audio:Title", stringValue("Title"));
    EXPECT_EQ(Attribute("lib/Artist/Album/01 Title.mp3", "Audio:Artist"), stringValue("Artist"));
    EXPECT_EQ(Attribute("lib/Artist/Album/01 Title.mp3", "Audio:Album"), stringValue("Album"));
    // One folder deep, the folder argument's own name is no artist.
    makeDirectories(fDir.file("lib/Loose"));
    addFile("lib/Loose/03 Other.mp3", bytes);
    ExpectBecomes("lib/Loose/03 Other.mp3", "Audio:Title", stringValue("03 Other"));
    EXPECT_NE(Attribute("lib/Loose/03 Other.mp3", "Audio:Artist"), stringValue("lib"));
    // The same files synced in one pass over their folder get the same.
    makeDirectories(fDir.file("whole/Artist/Album"));
    makeDirectories(fDir.file("whole/Loose"));
    writeFile(fDir.file("whole/Artist/Album/01 Title.mp3"), bytes);
    writeFile(fDir.file("whole/Loose/03 Other.mp3"), bytes);
    ASSERT_EQ(runTool(STAMPEL_ATTR_BINARY, {"sync", "whole"}, fDir.path(),
                      {{"XDG_DATA_HOME", fDir.file(".other")}}).status, 0);
    for (const char* folder : {"/Artist", "/Loose"})
        EXPECT_EQ(attributesWithoutStamps(fDir.file(std::string("whole") + folder)),
                  attributesWithoutStamps(fDir.file(std::string("lib") + folder)));
    ExpectIndexBecomesTheFiles();

    // An edit in place: the tool's value follows, the hand-set one stays.
    writeFile(fDir.file("lib/edited.mp3"), song("New edited"));
    ExpectBecomes("lib/edited.mp3", "Audio:Title", stringValue("New edited"));
    EXPECT_EQ(Attribute("lib/edited.mp3", "Audio:Comment"), stringValue("mine"));
    ExpectIndexBecomesTheFiles();

    // A rewrite renamed over the old file, which took the attributes along.
    addFile("rewritten.tmp", song("New rewritten"));
    std::filesystem::rename(fDir.file("rewritten.tmp"), fDir.file("lib/rewritten.mp3"));
    ExpectBecomes("lib/rewritten.mp3", "Audio:Title", stringValue("New rewritten"));
    ExpectIndexBecomesTheFiles();

    // A move within keeps the values, and the index follows the name.
    std::filesystem::rename(fDir.file("lib/moved.mp3"), fDir.file("lib/Artist/moved.mp3"));
    EXPECT_TRUE(eventually([this] {
        return attr({"query", "Audio:Comment == \"mine too\""}).out
            == fDir.file("lib/Artist/moved.mp3") + "\n";
    }));
    EXPECT_EQ(Attribute("lib/Artist/moved.mp3", "Audio:Title"), stringValue("Moved"));
    ExpectIndexBecomesTheFiles();

    // Moved out and removed: their records go.
    std::filesystem::rename(fDir.file("lib/out.mp3"), fDir.file("out.mp3"));
    std::filesystem::remove(fDir.file("lib/removed.mp3"));
    EXPECT_TRUE(eventually([this] {
        return attr({"query", "Audio:Title == \"Out\" || Audio:Title == \"Removed\""}).out
            .empty();
    }));
    ExpectIndexBecomesTheFiles();

    // A folder moved in whole.
    makeDirectories(fDir.file("incoming/Band/Record"));
    addFile("incoming/Band/Record/02 Song.mp3", untaggedSong());
    std::filesystem::rename(fDir.file("incoming"), fDir.file("lib/incoming"));
    ExpectBecomes("lib/incoming/Band/Record/02 Song.mp3", "Audio:Title", stringValue("Song"));
    EXPECT_EQ(Attribute("lib/incoming/Band/Record/02 Song.mp3", "Audio:Artist"),
              stringValue("Band"));
    ExpectIndexBecomesTheFiles();
    EXPECT_EQ(fWatch->Err().find("could not"), std::string::npos) << fWatch->Err();
}

TEST_F(SyncWatchTest, ASignalEndsItWithTheIndexWrittenAndTheWholeRunSummed)
{
    makeDirectories(fDir.file("lib"));
    addFile("lib/first.mp3", song("First"));
    StartWatch();
    addFile("lib/second.mp3", song("Second"));
    ExpectBecomes("lib/second.mp3", "Audio:Title", stringValue("Second"));

    fWatch->Signal(SIGTERM);
    int status = fWatch->Wait();
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
    EXPECT_EQ(fWatch->Err(),
              "sync: 1 files seen, 1 typed, 1 tagged, 0 updated, 0 unchanged, "
              "0 kept as set by hand, 0 not audio, 0 failed\n"
              "sync: 2 files seen, 2 typed, 2 tagged, 0 updated, 0 unchanged, "
              "0 kept as set by hand, 0 not audio, 0 failed\n");
    EXPECT_EQ(indexRowsBelow(Store(), fDir.file("lib")),
              indexRowsOfFiles(Store(), fDir.file("lib")));
    EXPECT_EQ(attr({"query", "Audio:Title == \"Second\""}).out, fDir.file("lib/second.mp3") + "\n");
}

TEST_F(SyncWatchTest, WhatCannotBeWatchedIsAUsageErrorAndNothingIsDone)
{
    makeDirectories(fDir.file("lib"));
    addFile("lib/song.mp3", song("Song"));
    const struct {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{"sync", "--watch", "lib", "lib/song.mp3"},
         "stampel-attr: sync --watch: 'lib/song.mp3' is not a folder\n"},
        {{"sync", "--watch", "lib", "gone"}, "stampel-attr: sync --watch: 'gone' is not a folder\n"},
        {{"sync", "--watch", "-n", "lib"}, "stampel-attr: sync: -n and --watch cannot be used together\n"},
    };
    for (const auto& each : cases) {
        ToolResult result = attr(each.args);
        EXPECT_EQ(result.status, 2) << each.args.back();
        EXPECT_EQ(result.err.substr(0, each.message.size()), each.message);
        EXPECT_EQ(Attribute("lib/song.mp3", "BEOS:TYPE"), std::nullopt);
    }
}

TEST_F(SyncWatchTest, AFileThatFailsIsNamedAndTheWatchGoesOn)
{
    makeDirectories(fDir.file("lib"));
    StartWatch();
    // A folder moves in with a file that refuses its attributes.
    makeDirectories(fDir.file("incoming"));
    addFile("incoming/locked.mp3", song("Locked"));
    addFile("incoming/open.mp3", song("Open"));
    setStoredType(fDir.file("incoming/locked.mp3"));
    ASSERT_TRUE(makeUnchangeable(fDir.file("incoming/locked.mp3")));
    std::filesystem::rename(fDir.file("incoming"), fDir.file("lib/incoming"));
    ExpectBecomes("lib/incoming/open.mp3", "Audio:Title", stringValue("Open"));
    EXPECT_TRUE(eventually([this] {
        return fWatch->Err().find("stampel-attr: could not write the attributes of "
                                  "'lib/incoming/locked.mp3': ") != std::string::npos;
    })) << fWatch->Err();

    addFile("lib/later.mp3", song("Later"));
    ExpectBecomes("lib/later.mp3", "Audio:Title", stringValue("Later"));
    fWatch->Signal(SIGTERM);
    fWatch->Wait();
    EXPECT_TRUE(fWatch->Err().ends_with(
        "sync: 3 files seen, 2 typed, 2 tagged, 0 updated, 0 unchanged, 0 kept as set by hand, "
        "0 not audio, 1 failed\n")) << fWatch->Err();
}

// The watch syncs a file by the pass's rules: a file it changes loses its
// stamp, and one it finds unchanged long after its last change (closed
// after opening it for writing, without a write) is stamped.
TEST_F(SyncWatchTest, AFileTheWatchFindsUnchangedIsStampedAndOneItChangesIsNot)
{
    makeDirectories(fDir.file("lib"));
    addFile("lib/edited.mp3", song("Old"));
    addFile("lib/closed.mp3", song("Closed"));
    ASSERT_EQ(attr({"sync", "lib"}).status, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(2100));
    StartWatch();
    auto stamps = [this] { return sqliteRows(Store(), "SELECT count(*) FROM stamps"); };
    ASSERT_EQ(stamps(), std::vector<sqlite_row>{{"2"}});

    writeFile(fDir.file("lib/edited.mp3"), song("New"));
    ExpectBecomes("lib/edited.mp3", "Audio:Title", stringValue("New"));
    EXPECT_TRUE(eventually([&] { return stamps() == std::vector<sqlite_row>{{"1"}}; }));

    std::this_thread::sleep_for(std::chrono::milliseconds(2100));
    int fd = open(fDir.file("lib/edited.mp3").c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    close(fd);
    EXPECT_TRUE(eventually([&] { return stamps() == std::vector<sqlite_row>{{"2"}}; }))
        << fWatch->Err();
    ExpectIndexBecomesTheFiles();
}
