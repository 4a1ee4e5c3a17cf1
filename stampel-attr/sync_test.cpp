// stampel-attr sync run end to end: the judgement of each value on a
// library tagged in every way, the changes a library goes through, the
// faults around it, and the index after each complete run.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/support/constants.h"
#include "stampel-attr/sync_fixture.h"
#include "testing/folder_swap.h"
#include "testing/format_audio.h"
#include "testing/id3_builders.h"
#include "testing/indexed_values.h"
#include "testing/mpeg_frames.h"
#include "testing/open_watch.h"
#include "testing/raw_xattr.h"
#include "testing/song_tree.h"
#include "testing/sqlite_rows.h"
#include "testing/strace_reads.h"
#include "testing/test_library.h"

namespace {

// A song whose ID3v2 tag (of `major`) holds a title, an artist and a year:
// the classic readers take an ID3v2.3 tag, and only --all-tags an ID3v2.4.
std::string song(uint8_t major, const std::string& title, const std::string& artist = "",
                 const std::string& year = "")
{
    std::string frames = id3v2Frame(major, "TIT2", textBody(title));
    if (!artist.empty())
        frames += id3v2Frame(major, "TPE1", textBody(artist));
    if (!year.empty())
        frames += id3v2Frame(major, major == 4 ? "TDRC" : "TYER", textBody(year));
    return id3v2Tag(major, frames) + mpegFrames(FrameSpec{}, 40);
}

// The content's modification time moved on, as an editor's write moves it
// (two writes within one clock tick may leave it as it was).
void touchLater(const std::string& path, int seconds)
{
    struct stat info;
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    struct timespec times[2] = {info.st_atim, info.st_mtim};
    times[1].tv_sec += seconds;
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

class SyncTest : public SyncFixture {
protected:
    void SetByHand(const std::string& file, const std::string& name, const std::string& value)
    {
        ASSERT_EQ(attr({"set", name, value, file}).status, 0);
    }

    // The index holds what the files under `root` hold, no more, no less.
    void ExpectIndexIsTheFiles(const std::string& root = "lib")
    {
        std::vector<sqlite_row> rows = indexRowsBelow(Store(), fDir.file(root));
        EXPECT_EQ(rows, indexRowsOfFiles(Store(), fDir.file(root)));
        EXPECT_FALSE(rows.empty());
    }

    // A library as a user has one: tagged by the classic run first, one
    // value set by hand, files of today's taggers, untyped files of other
    // formats and a file that is not audio.
    void MakeLibrary()
    {
        makeDirectories(fDir.file("lib/sub"));
        addFile("lib/v24.mp3", song(4, "Real Title", "Real Artist", "1999"));
        addFile("lib/hand.mp3", song(3, "Tag Title"));
        addFile("lib/sub/new.mp3", song(3, "New", "Someone"));
        addFile("lib/notes.txt", "not audio at all");
        std::filesystem::copy_file(formatAudio("flac"), fDir.file("lib/sub/Bjork - Joga.flac"));
        setStoredType(fDir.file("lib/v24.mp3"));
        setStoredType(fDir.file("lib/hand.mp3"));
        ASSERT_EQ(stampel({"lib/v24.mp3", "lib/hand.mp3"}).status, 0);
        SetByHand("lib/hand.mp3", "Audio:Title", "Hand Title");
    }
};

const std::string kFirstSummary =
    "sync: 5 files seen, 2 typed, 2 tagged, 1 updated, 1 unchanged, 1 kept as set by hand, "
    "1 not audio, 0 failed\n";
const std::string kUnchangedSummary =
    "sync: 5 files seen, 0 typed, 0 tagged, 0 updated, 4 unchanged, 1 kept as set by hand, "
    "1 not audio, 0 failed\n";

}  // namespace

TEST_F(SyncTest, OneSyncGivesEveryFileWhatItsTagsSayAndKeepsTheHandSetValue)
{
    MakeLibrary();
    // The classic run read neither the ID3v2.4 tag nor the year.
    EXPECT_EQ(Attribute("lib/v24.mp3", "Audio:Title"), stringValue("v24"));

    ToolResult result = attr({"sync", "lib"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, kFirstSummary);
    EXPECT_EQ(Attribute("lib/v24.mp3", "Audio:Title"), stringValue("Real Title"));
    EXPECT_EQ(Attribute("lib/v24.mp3", "Audio:Artist"), stringValue("Real Artist"));
    EXPECT_EQ(Attribute("lib/v24.mp3", "Audio:Year"), int32Value(1999));
    EXPECT_EQ(Attribute("lib/hand.mp3", "Audio:Title"), stringValue("Hand Title"));
    EXPECT_EQ(Attribute("lib/sub/new.mp3", "BEOS:TYPE"), typedValue(B_MIME_STRING_TYPE,
                                                                  std::string("audio/x-mpeg") + '\0'));
    EXPECT_EQ(Attribute("lib/sub/new.mp3", "Audio:Artist"), stringValue("Someone"));
    EXPECT_EQ(Attribute("lib/sub/Bjork - Joga.flac", "Audio:Title"), stringValue("J\u00f3ga"));
    EXPECT_EQ(Attribute("lib/sub/Bjork - Joga.flac", "Audio:Year"), int32Value(1997));
    EXPECT_TRUE(rawListXattrs(fDir.file("lib/notes.txt")).empty());
    ExpectIndexIsTheFiles();
    EXPECT_EQ(attr({"query", "Audio:Artist == \"Real Artist\""}).out,
              fDir.file("lib/v24.mp3") + "\n");

    // Nothing changed: the same judgement, and nothing to do.
    result = attr({"sync", "lib"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, kUnchangedSummary);
    ExpectIndexIsTheFiles();
}

TEST_F(SyncTest, AnUnchangedFileIsDecidedWithoutReadingItsContent)
{
    MakeLibrary();
    ASSERT_EQ(attr({"sync", "lib"}).status, 0);
    const std::vector<std::string> songs = {"lib/v24.mp3", "lib/hand.mp3", "lib/sub/new.mp3",
                                            "lib/sub/Bjork - Joga.flac"};
    std::vector<std::unique_ptr<OpenWatch>> watches;
    for (const std::string& file : songs)
        watches.push_back(std::make_unique<OpenWatch>(fDir.file(file)));
    if (canTrace()) {
        ToolResult traced = runTraced(fDir.file("trace"), STAMPEL_ATTR_BINARY, {"sync", "lib"},
                                      fDir.path(), {{"XDG_DATA_HOME", fDir.file(".data")}});
        EXPECT_EQ(traced.err, kUnchangedSummary);
        for (const std::string& file : songs)
            EXPECT_EQ(readsOf(fDir.file(file), fDir.file("trace")), std::vector<std::string>())
                << file;
    } else {
        EXPECT_EQ(attr({"sync", "lib"}).err, kUnchangedSummary);
    }
    for (size_t i = 0; i < songs.size(); i++) {
        ASSERT_TRUE(watches[i]->Watching());
        EXPECT_FALSE(watches[i]->SawRead()) << songs[i];
    }
}

TEST_F(SyncTest, EachChangeToTheLibraryIsFollowedByTheNextSync)
{
    makeDirectories(fDir.file("lib"));
    for (const char* name : {"edited", "rewritten", "moved", "removed"})
        addFile(std::string("lib/") + name + ".mp3", song(3, std::string("Old ") + name));
    ASSERT_EQ(attr({"sync", "lib"}).status, 0);
    SetByHand("lib/moved.mp3", "Audio:Comment", "mine");

    // An edit in place: new tag bytes in the same file.
    const std::string edited = fDir.file("lib/edited.mp3");
    writeFile(edited, song(3, "New edited title"));
    touchLater(edited, 10);
    // A rewrite as id3v2 makes it: a new file renamed over the old one,
    // which takes every attribute with it.
    addFile("lib/.rewritten.tmp", song(3, "New rewritten"));
    std::filesystem::rename(fDir.file("lib/.rewritten.tmp"), fDir.file("lib/rewritten.mp3"));
    // Out of the library, and removed.
    std::filesystem::rename(fDir.file("lib/moved.mp3"), fDir.file("moved.mp3"));
    std::filesystem::remove(fDir.file("lib/removed.mp3"));

    ToolResult result = attr({"sync", "-v", "lib"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(sortedLines(result.out),
              "'lib/edited.mp3': Audio:Title: \"Old edited\" -> \"New edited title\"\n"
              "'lib/rewritten.mp3': Audio:Bitrate: (none) -> \"128 kbit\"\n"
              "'lib/rewritten.mp3': Audio:Length: (none) -> \" 0:01\"\n"
              "'lib/rewritten.mp3': Audio:Title: (none) -> \"New rewritten\"\n"
              "'lib/rewritten.mp3': Audio:Year: (none) -> 0\n"
              "'lib/rewritten.mp3': type: (none) -> audio/x-mpeg\n");
    EXPECT_EQ(result.err, "sync: 2 files seen, 1 typed, 1 tagged, 1 updated, 0 unchanged, "
                          "0 kept as set by hand, 0 not audio, 0 failed\n");
    ExpectIndexIsTheFiles();
    EXPECT_EQ(attr({"query", "Audio:Title == \"Old*\""}).out, "");

    // Back in: its attributes, the hand-set one with them, come back to the index.
    std::filesystem::rename(fDir.file("moved.mp3"), fDir.file("lib/moved.mp3"));
    result = attr({"sync", "lib"});
    EXPECT_EQ(result.err, "sync: 3 files seen, 0 typed, 0 tagged, 0 updated, 3 unchanged, "
                          "1 kept as set by hand, 0 not audio, 0 failed\n");
    EXPECT_EQ(Attribute("lib/moved.mp3", "Audio:Comment"), stringValue("mine"));
    ExpectIndexIsTheFiles();
    EXPECT_EQ(attr({"query", "Audio:Comment == \"mine\""}).out,
              fDir.file("lib/moved.mp3") + "\n");
}

TEST_F(SyncTest, ACopyWithItsAttributesKeepsTheJudgementUnderANewStore)
{
    MakeLibrary();
    ASSERT_EQ(attr({"sync", "lib"}).status, 0);
    ASSERT_EQ(std::system(("cp -a '" + fDir.file("lib") + "' '" + fDir.file("copy") + "'").c_str()),
              0);
    // The tags change in the copy after it was made, as on another machine.
    const std::string hand = fDir.file("copy/hand.mp3");
    writeFile(hand, song(3, "Retagged", "Band"));
    touchLater(hand, 10);
    ToolResult result = runTool(STAMPEL_ATTR_BINARY, {"sync", "copy"}, fDir.path(),
                                {{"XDG_DATA_HOME", fDir.file(".other")}});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "sync: 5 files seen, 0 typed, 1 tagged, 0 updated, 3 unchanged, "
                          "1 kept as set by hand, 1 not audio, 0 failed\n");
    EXPECT_EQ(rawGetXattr(hand, "user.haiku.Audio:Title"), stringValue("Hand Title"));
    EXPECT_EQ(rawGetXattr(hand, "user.haiku.Audio:Artist"), stringValue("Band"));
    const std::string store = fDir.file(".other/stampel/index.sqlite");
    EXPECT_EQ(indexRowsBelow(store, fDir.file("copy")), indexRowsOfFiles(store, fDir.file("copy")));
    EXPECT_FALSE(indexRowsBelow(store, fDir.file("copy")).empty());
}

TEST_F(SyncTest, ADryRunSaysWhatItWouldChangeAndChangesNothing)
{
    MakeLibrary();
    std::filesystem::remove_all(fDir.file(".data"));
    std::map<std::string, std::string> before = treeAttributes(fDir.file("lib"));
    ToolResult result = attr({"sync", "-n", "lib"});
    EXPECT_EQ(result.status, 0);
    EXPECT_NE(result.out.find("would make the Audio: indices on the volume of 'lib'\n"),
              std::string::npos);
    EXPECT_NE(result.out.find("'lib/v24.mp3': Audio:Title: \"v24\" -> \"Real Title\"\n"),
              std::string::npos);
    EXPECT_NE(result.out.find("'lib/sub/new.mp3': type: (none) -> audio/x-mpeg\n"),
              std::string::npos);
    EXPECT_EQ(result.err, "sync -n (nothing changed): 5 files seen, 2 typed, 2 tagged, 1 updated, "
                          "1 unchanged, 1 kept as set by hand, 1 not audio, 0 failed\n");
    EXPECT_EQ(treeAttributes(fDir.file("lib")), before);
    EXPECT_FALSE(std::filesystem::exists(fDir.file(".data")));
}

// The classic run writes what it always wrote; --all-tags records what it
// writes, so that sync later knows those values as the tool's own.
TEST_F(SyncTest, OnlyAllTagsRecordsWhatItWrote)
{
    addFile("classic.mp3", song(4, "Classic"));
    addFile("all.mp3", song(4, "First"));
    setStoredType(fDir.file("classic.mp3"));
    setStoredType(fDir.file("all.mp3"));
    ASSERT_EQ(stampel({"classic.mp3"}).status, 0);
    ASSERT_EQ(stampel({"--all-tags", "all.mp3"}).status, 0);
    const std::string kRecord = "user.haiku.stampel:written";
    EXPECT_EQ(rawGetXattr(fDir.file("classic.mp3"), kRecord), std::nullopt);
    EXPECT_NE(rawGetXattr(fDir.file("all.mp3"), kRecord), std::nullopt);
    EXPECT_EQ(Attribute("all.mp3", "Audio:Title"), stringValue("First"));

    // The classic readers give the file name's title, so only the record
    // shows "First" as the tool's own.
    writeFile(fDir.file("all.mp3"), song(4, "Second"));
    touchLater(fDir.file("all.mp3"), 10);
    ASSERT_EQ(attr({"sync", "all.mp3"}).status, 0);
    EXPECT_EQ(Attribute("all.mp3", "Audio:Title"), stringValue("Second"));
}

TEST_F(SyncTest, AFileThatRefusesItsAttributesIsNamedAndFailsTheRun)
{
    makeDirectories(fDir.file("lib"));
    addFile("lib/locked.mp3", song(3, "Locked"));
    addFile("lib/open.mp3", song(3, "Open"));
    setStoredType(fDir.file("lib/locked.mp3"));
    ASSERT_TRUE(makeUnchangeable(fDir.file("lib/locked.mp3")));
    ToolResult result = attr({"sync", "lib"});
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("stampel-attr: could not write the attributes of 'lib/locked.mp3': "),
              std::string::npos);
    EXPECT_TRUE(result.err.ends_with(
        "sync: 2 files seen, 1 typed, 1 tagged, 0 updated, 0 unchanged, 0 kept as set by hand, "
        "0 not audio, 1 failed\n"));
    EXPECT_EQ(Attribute("lib/open.mp3", "Audio:Title"), stringValue("Open"));
}

TEST_F(SyncTest, AStoreLockedByAnotherProcessIsReportedAndTheNextSyncCatchesUp)
{
    makeDirectories(fDir.file("lib"));
    addFile("lib/a.mp3", song(3, "One"));
    ASSERT_EQ(attr({"sync", "lib"}).status, 0);
    writeFile(fDir.file("lib/a.mp3"), song(3, "Two, longer"));
    touchLater(fDir.file("lib/a.mp3"), 10);
    {
        DatabaseWriteLock lock(Store());
        ASSERT_TRUE(lock.Held());
        ToolResult locked = attr({"sync", "lib"});
        EXPECT_EQ(locked.status, 1);
        EXPECT_NE(locked.err.find("could not update the attribute index"), std::string::npos);
        EXPECT_EQ(Attribute("lib/a.mp3", "Audio:Title"), stringValue("Two, longer"));
    }
    ToolResult after = attr({"sync", "lib"});
    EXPECT_EQ(after.status, 0);
    ExpectIndexIsTheFiles();
    EXPECT_EQ(attr({"query", "Audio:Title == \"Two*\""}).out, fDir.file("lib/a.mp3") + "\n");
}

TEST_F(SyncTest, TwoSyncsAtOnceLeaveWhatOneLeaves)
{
    buildSongTree(fDir.file("lib"), 300);
    SetByHand("lib/album-0/Artist 0 - Title 0.mp3", "Audio:Title", "Mine");
    ToolResult first;
    ToolResult second;
    std::thread other([&] { second = attr({"sync", "--jobs", "4", "lib"}); });
    first = attr({"sync", "lib"});
    other.join();
    EXPECT_EQ(first.status, 0) << first.err;
    EXPECT_EQ(second.status, 0) << second.err;
    ToolResult again = attr({"sync", "lib"});
    EXPECT_EQ(again.err, "sync: 300 files seen, 0 typed, 0 tagged, 0 updated, 300 unchanged, "
                         "1 kept as set by hand, 0 not audio, 0 failed\n");
    EXPECT_EQ(Attribute("lib/album-0/Artist 0 - Title 0.mp3", "Audio:Title"), stringValue("Mine"));
    ExpectIndexIsTheFiles();
}

TEST_F(SyncTest, ARunKilledInTheMiddleIsCompletedByTheNextSync)
{
    buildSongTree(fDir.file("lib"), 400);
    SetByHand("lib/album-3/Artist 29 - Title 399.mp3", "Audio:Title", "Mine");
    {
        RunningTool running(STAMPEL_ATTR_BINARY, {"sync", "-v", "lib"}, fDir.path(),
                            {{"XDG_DATA_HOME", fDir.file(".data")}});
        // Killed once the third folder is being tagged: the first two are done.
        std::string line;
        do
            line = running.ReadLine();
        while (!line.empty() && line.find("album-2/") == std::string::npos);
        ASSERT_NE(line, "");
        running.Signal(SIGKILL);
        int status = running.Wait();
        EXPECT_TRUE(WIFSIGNALED(status));
    }
    ToolResult after = attr({"sync", "lib"});
    EXPECT_EQ(after.status, 0) << after.err;
    EXPECT_EQ(after.err.find(" 0 unchanged"), std::string::npos);
    EXPECT_EQ(Attribute("lib/album-3/Artist 29 - Title 399.mp3", "Audio:Title"),
              stringValue("Mine"));
    ExpectIndexIsTheFiles();
    EXPECT_EQ(attr({"sync", "lib"}).err,
              "sync: 400 files seen, 0 typed, 0 tagged, 0 updated, 400 unchanged, "
              "1 kept as set by hand, 0 not audio, 0 failed\n");
}

// Files renamed over, removed and made again while the sync runs, and a
// folder that keeps turning into a link to a folder outside: what fails is
// reported, nothing outside is touched, and the next sync sets all right.
TEST_F(SyncTest, FilesAndFoldersReplacedDuringTheSyncAreReportedAndCaughtUp)
{
    buildSongTree(fDir.file("lib"), 300);
    makeDirectories(fDir.file("outside"));
    addFile("outside/Other - Song.mp3", song(3, "Outside"));
    setStoredType(fDir.file("outside/Other - Song.mp3"));
    std::atomic<bool> done = false;
    std::thread churn([&] {
        const std::string victim = fDir.file("lib/album-1/Churn - Song.mp3");
        for (int i = 0; !done; i++) {
            writeFile(victim + ".tmp", song(3, "Churn " + std::to_string(i)));
            std::rename((victim + ".tmp").c_str(), victim.c_str());
            if (i % 3 == 0)
                std::remove(victim.c_str());
        }
    });
    {
        FolderSwap swap(fDir.file("lib/album-2"), fDir.file("outside"));
        for (const char* jobs : {"1", "6"}) {
            ToolResult during = attr({"sync", "--jobs", jobs, "lib"});
            EXPECT_TRUE(during.status == 0 || during.status == 1) << during.err;
        }
    }
    done = true;
    churn.join();
    EXPECT_TRUE(rawListXattrs(fDir.file("outside/Other - Song.mp3")).size() == 1);
    ToolResult after = attr({"sync", "lib"});
    EXPECT_EQ(after.status, 0) << after.err;
    EXPECT_TRUE(rawListXattrs(fDir.file("outside/Other - Song.mp3")).size() == 1);
    ExpectIndexIsTheFiles();
}

TEST_F(SyncTest, JobsDoWhatOneJobDoes)
{
    for (const char* copy : {"one", "eight"})
        makeTestLibrary(fDir.file(copy) + "/library", fDir.file("scratch"), false);
    auto run = [&](const char* copy, const char* jobs) {
        return runTool(STAMPEL_ATTR_BINARY, {"sync", "-v", "--jobs", jobs, "library", "missing"},
                       fDir.file(copy), {{"XDG_DATA_HOME", fDir.file(std::string(copy) + "-data")}});
    };
    ToolResult one = run("one", "1");
    ToolResult eight = run("eight", "8");
    EXPECT_EQ(one.status, 1);
    EXPECT_EQ(eight.status, one.status);
    EXPECT_EQ(eight.out, one.out);
    EXPECT_EQ(eight.err, one.err);
    EXPECT_NE(one.err.find("stampel-attr: could not find 'missing'"), std::string::npos);
    EXPECT_EQ(attributesWithoutStamps(fDir.file("eight/library")),
              attributesWithoutStamps(fDir.file("one/library")));
    const std::string store = fDir.file("one-data/stampel/index.sqlite");
    std::vector<sqlite_row> rows = indexRowsBelow(store, fDir.file("one"));
    EXPECT_EQ(indexRowsBelow(fDir.file("eight-data/stampel/index.sqlite"), fDir.file("eight")),
              rows);
    EXPECT_GT(rows.size(), 500u);
}

namespace {

const std::vector<std::string> kSongs = {"lib/v24.mp3", "lib/hand.mp3", "lib/sub/new.mp3",
                                         "lib/sub/Bjork - Joga.flac"};

// Which of kSongs anything opened while `run` ran.
std::vector<std::string> songsOpenedBy(const TempDir& dir, const std::function<void()>& run)
{
    std::vector<std::unique_ptr<OpenWatch>> watches;
    for (const std::string& file : kSongs)
        watches.push_back(std::make_unique<OpenWatch>(dir.file(file)));
    run();
    std::vector<std::string> opened;
    for (size_t i = 0; i < kSongs.size(); i++) {
        EXPECT_TRUE(watches[i]->Watching());
        if (watches[i]->SawOpen())
            opened.push_back(kSongs[i]);
    }
    return opened;
}

// Past the margin of a stamp (sync_stamp.h) since the files' last change:
// the next sync that finds them unchanged stamps them.
void waitPastTheStampMargin()
{
    std::this_thread::sleep_for(std::chrono::milliseconds(2100));
}

}  // namespace

// A file that a sync found unchanged gets a stamp once its last change is
// older than a clock's tick; while its ctime stays, the next sync opens it
// not at all, and still counts it with its hand-set value.
TEST_F(SyncTest, AFileFoundUnchangedIsStampedAndTheNextSyncOpensItNot)
{
    MakeLibrary();
    ASSERT_EQ(attr({"sync", "lib"}).status, 0);
    waitPastTheStampMargin();
    // A dry run records nothing: the files are read again, and stamped.
    EXPECT_EQ(attr({"sync", "-n", "lib"}).status, 0);
    EXPECT_EQ(songsOpenedBy(fDir, [&] {
        EXPECT_EQ(attr({"sync", "lib"}).err, kUnchangedSummary);
    }), kSongs);
    for (const char* jobs : {"1", "4"}) {
        EXPECT_EQ(songsOpenedBy(fDir, [&] {
            EXPECT_EQ(attr({"sync", "--jobs", jobs, "lib"}).err, kUnchangedSummary);
        }), std::vector<std::string>()) << jobs;
    }
    ExpectIndexIsTheFiles();
    EXPECT_EQ(Attribute("lib/hand.mp3", "Audio:Title"), stringValue("Hand Title"));

    // A dry run drops no stamp either, not even one that no longer holds.
    ASSERT_EQ(chmod(fDir.file("lib/v24.mp3").c_str(), 0600), 0);
    const std::string kStamps = "SELECT inode, changed, kept FROM stamps ORDER BY inode";
    std::vector<sqlite_row> stamps = sqliteRows(Store(), kStamps);
    EXPECT_EQ(stamps.size(), kSongs.size());
    EXPECT_EQ(attr({"sync", "-n", "lib"}).status, 0);
    EXPECT_EQ(sqliteRows(Store(), kStamps), stamps);
}

// Each change a stamp could miss makes the next sync read the file again,
// and the attributes and the index then say what the file says.
TEST_F(SyncTest, WhatAStampCannotVouchForMakesTheNextSyncReadTheFile)
{
    MakeLibrary();
    ASSERT_EQ(attr({"sync", "lib"}).status, 0);
    waitPastTheStampMargin();
    ASSERT_EQ(attr({"sync", "lib"}).status, 0);
    struct change {
        const char* what;
        std::function<void()> make;
        std::vector<std::string> read;
    };
    const change changes[] = {
        {"a value set by another program", [&] {
            rawSetXattr(fDir.file("lib/v24.mp3"), "user.haiku.Audio:Album",
                        stringValue("Other Album"));
        }, {"lib/v24.mp3"}},
        {"tags edited in place", [&] {
            writeFile(fDir.file("lib/sub/new.mp3"), song(3, "Wen", "Someone"));
            touchLater(fDir.file("lib/sub/new.mp3"), 10);
        }, {"lib/sub/new.mp3"}},
        {"the records put back from the files", [&] {
            ASSERT_EQ(attr({"reindex", "-r", "lib"}).status, 0);
        }, kSongs},
    };
    for (const change& change : changes) {
        waitPastTheStampMargin();
        ASSERT_EQ(attr({"sync", "lib"}).status, 0) << change.what;
        change.make();
        std::vector<std::string> read = songsOpenedBy(fDir, [&] {
            EXPECT_EQ(attr({"sync", "lib"}).status, 0) << change.what;
        });
        EXPECT_EQ(read, change.read) << change.what;
        ExpectIndexIsTheFiles();
    }
    EXPECT_EQ(Attribute("lib/v24.mp3", "Audio:Album"), stringValue("Other Album"));
    EXPECT_EQ(Attribute("lib/sub/new.mp3", "Audio:Title"), stringValue("Wen"));
    EXPECT_EQ(Attribute("lib/hand.mp3", "Audio:Title"), stringValue("Hand Title"));
}
