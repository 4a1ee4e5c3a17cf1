// The watch of trees on real folders: what each kind of change reports, what
// is never reported (a file still being written, an attribute change, a
// folder outside reached through a link), events the kernel cannot be made
// to send (an overflow) given as bytes, and the stop signals ending the
// wait. Each test writes a marker file last and watches until the marker
// is reported: every event before it has come by then.
#include "tool/tree_watch.h"

#include <fcntl.h>
#include <signal.h>
#include <sched.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "testing/temp_dir.h"
#include "tool/inotify_events.h"
#include "tool/stop_signals.h"

namespace {

using paths = std::set<std::string>;

// What the batches said, put together: the state of each path as its last
// batch left it, and every path ever reported changed.
struct watched {
    paths changed;
    paths removed;
    paths everChanged;
    paths rescan;
    size_t batches = 0;
};

void applyBatch(const watch_batch& batch, watched* seen)
{
    ++seen->batches;
    for (const std::string& path : batch.removed) {
        std::erase_if(seen->changed, [&](const std::string& changed) {
            return changed == path || changed.starts_with(path + "/");
        });
        seen->removed.insert(path);
    }
    for (const std::string& path : batch.changed) {
        seen->removed.erase(path);
        seen->changed.insert(path);
        seen->everChanged.insert(path);
    }
    seen->rescan.insert(batch.rescan.begin(), batch.rescan.end());
}

// Writes `marker` and runs `watch` until it is reported; a watch that never
// reports it ends the test binary (SIGALRM) rather than hang it.
watched watchUntilMarker(TreeWatch& watch, const std::string& marker)
{
    writeFile(marker, "marker");
    watched seen;
    alarm(60);
    status_t status = watch.Run([&](const watch_batch& batch) {
        applyBatch(batch, &seen);
        return seen.changed.count(marker) == 0;
    });
    alarm(0);
    EXPECT_EQ(status, B_OK);
    seen.changed.erase(marker);
    seen.everChanged.erase(marker);
    return seen;
}

void moveTo(const std::string& from, const std::string& to)
{
    ASSERT_EQ(std::rename(from.c_str(), to.c_str()), 0) << from << " -> " << to;
}

// A folder to watch, `tree`, and one beside it outside the watch.
class TreeWatchTest : public testing::Test {
protected:
    TreeWatchTest()
        : fDir("tree-watch"),
          fTree(fDir.file("tree")),
          fOutside(fDir.file("outside"))
    {
        makeDirectories(fTree);
        makeDirectories(fOutside);
    }

    std::string InTree(const std::string& name) const { return fTree + "/" + name; }
    std::string Outside(const std::string& name) const { return fOutside + "/" + name; }
    std::string Marker() { return InTree("marker-" + std::to_string(fMarkers++)); }

    TempDir fDir;
    std::string fTree;
    std::string fOutside;
    int fMarkers = 0;
};

// One change to the tree and its final report. Paths are relative to the
// tree, or to the folder outside when they start with "outside/".
struct change_case {
    const char* what;
    std::vector<std::string> folders;  // made before the watch starts
    std::vector<std::string> files;    // written before the watch starts
    std::function<void(const std::function<std::string(const std::string&)>& at)> change;
    paths changed;
    paths removed;
};

TEST_F(TreeWatchTest, EachChangeIsReportedAsItsLastEventLeftIt)
{
    auto write = [](const std::string& path) { writeFile(path, "song"); };
    const change_case cases[] = {
        {"a file written and closed", {}, {},
         [&](auto at) { write(at("new.mp3")); }, {"new.mp3"}, {}},
        {"a file renamed into place", {}, {},
         [&](auto at) { write(at(".new.tmp")); moveTo(at(".new.tmp"), at("new.mp3")); },
         {"new.mp3"}, {".new.tmp"}},
        {"a file renamed over another", {}, {"old.mp3", "other.mp3"},
         [&](auto at) { moveTo(at("other.mp3"), at("old.mp3")); },
         {"old.mp3"}, {"other.mp3"}},
        {"a file moved within", {"a", "b"}, {"a/song.mp3"},
         [&](auto at) { moveTo(at("a/song.mp3"), at("b/song.mp3")); },
         {"b/song.mp3"}, {"a/song.mp3"}},
        {"a file moved in", {}, {"outside/song.mp3"},
         [&](auto at) { moveTo(at("outside/song.mp3"), at("song.mp3")); },
         {"song.mp3"}, {}},
        {"a file moved out", {}, {"song.mp3"},
         [&](auto at) { moveTo(at("song.mp3"), at("outside/song.mp3")); },
         {}, {"song.mp3"}},
        {"a file removed", {}, {"song.mp3"},
         [&](auto at) { ASSERT_EQ(unlink(at("song.mp3").c_str()), 0); },
         {}, {"song.mp3"}},
        {"a file removed and written again", {}, {"song.mp3"},
         [&](auto at) { unlink(at("song.mp3").c_str()); write(at("song.mp3")); },
         {"song.mp3"}, {}},
        {"a folder made, then filled", {}, {},
         [&](auto at) {
             makeDirectories(at("album/disc 1"));
             write(at("album/1.mp3"));
             write(at("album/disc 1/2.mp3"));
         },
         {"album/1.mp3", "album/disc 1/2.mp3"}, {}},
        {"a folder moved in whole", {"outside/album/disc 2"},
         {"outside/album/1.mp3", "outside/album/disc 2/2.mp3"},
         [&](auto at) { moveTo(at("outside/album"), at("album")); },
         {"album/1.mp3", "album/disc 2/2.mp3"}, {}},
        {"a folder moved within", {"a/album/disc 2", "b"},
         {"a/album/1.mp3", "a/album/disc 2/2.mp3"},
         [&](auto at) { moveTo(at("a/album"), at("b/album")); },
         {"b/album/1.mp3", "b/album/disc 2/2.mp3"}, {"a/album"}},
        {"a folder moved out", {"album/disc 2"}, {"album/1.mp3"},
         [&](auto at) { moveTo(at("album"), at("outside/album")); },
         {}, {"album"}},
        {"a folder moved out and another made in its place", {"album"}, {"album/1.mp3"},
         [&](auto at) {
             moveTo(at("album"), at("outside/album"));
             makeDirectories(at("album"));
             write(at("album/2.mp3"));
         },
         {"album/2.mp3"}, {"album"}},
        {"a folder moved out and back", {"album/disc 2"}, {"album/disc 2/1.mp3"},
         [&](auto at) {
             moveTo(at("album"), at("outside/album"));
             moveTo(at("outside/album"), at("album"));
         },
         {"album/disc 2/1.mp3"}, {"album"}},
        {"a folder removed", {"album"}, {"album/1.mp3"},
         [&](auto at) { std::filesystem::remove_all(at("album")); },
         {}, {"album"}},
        {"an attribute set", {}, {"song.mp3"},
         [&](auto at) {
             ASSERT_EQ(setxattr(at("song.mp3").c_str(), "user.test", "1", 1, 0), 0);
         },
         {}, {}},
    };
    for (const change_case& test : cases) {
        SCOPED_TRACE(test.what);
        TempDir dir("tree-watch-case");
        std::string tree = dir.file("tree");
        auto at = [&](const std::string& name) {
            return name.starts_with("outside/") ? dir.file(name) : tree + "/" + name;
        };
        makeDirectories(tree);
        makeDirectories(dir.file("outside"));
        for (const std::string& folder : test.folders)
            makeDirectories(at(folder));
        for (const std::string& file : test.files)
            writeFile(at(file), "song");
        TreeWatch watch;
        ASSERT_EQ(watch.AddTree(tree), B_OK);
        test.change(at);
        watched seen = watchUntilMarker(watch, tree + "/marker");
        paths changed;
        paths removed;
        for (const std::string& path : test.changed)
            changed.insert(at(path));
        for (const std::string& path : test.removed)
            removed.insert(at(path));
        EXPECT_EQ(seen.changed, changed);
        EXPECT_EQ(seen.removed, removed);
    }
}

TEST_F(TreeWatchTest, AFileBeingWrittenIsReportedOnlyOnceClosed)
{
    TreeWatch watch;
    ASSERT_EQ(watch.AddTree(fTree), B_OK);
    int fd = open(InTree("song.mp3").c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, "half", 4), 4);
    ASSERT_EQ(write(fd, "more", 4), 4);
    watched whileWriting = watchUntilMarker(watch, Marker());
    EXPECT_EQ(whileWriting.everChanged, paths());
    close(fd);
    watched afterClosing = watchUntilMarker(watch, Marker());
    EXPECT_EQ(afterClosing.changed, paths({InTree("song.mp3")}));
}

TEST_F(TreeWatchTest, FoldersThatCameOrMovedAreWatchedUnderTheirNewPaths)
{
    makeDirectories(InTree("a/album"));
    makeDirectories(Outside("incoming/disc 2"));
    TreeWatch watch;
    ASSERT_EQ(watch.AddTree(fTree), B_OK);
    moveTo(InTree("a/album"), InTree("album"));
    moveTo(Outside("incoming"), InTree("incoming"));
    makeDirectories(InTree("made/deep"));
    watchUntilMarker(watch, Marker());
    writeFile(InTree("album/1.mp3"), "song");
    writeFile(InTree("incoming/disc 2/2.mp3"), "song");
    writeFile(InTree("made/deep/3.mp3"), "song");
    watched seen = watchUntilMarker(watch, Marker());
    EXPECT_EQ(seen.changed, paths({InTree("album/1.mp3"), InTree("incoming/disc 2/2.mp3"),
                                   InTree("made/deep/3.mp3")}));
    // tree, a, album, incoming, disc 2, made, deep.
    EXPECT_EQ(watch.WatchedFolders(), 7u);
}

TEST_F(TreeWatchTest, AFolderMovedOutOrRemovedIsWatchedNoMore)
{
    makeDirectories(InTree("moved/disc 2"));
    makeDirectories(InTree("removed/disc 2"));
    makeDirectories(InTree("replaced"));
    TreeWatch watch;
    ASSERT_EQ(watch.AddTree(fTree), B_OK);
    ASSERT_EQ(watch.WatchedFolders(), 6u);
    moveTo(InTree("moved"), Outside("moved"));
    std::filesystem::remove_all(InTree("removed"));
    moveTo(InTree("replaced"), Outside("replaced"));
    makeDirectories(InTree("replaced"));
    watchUntilMarker(watch, Marker());
    writeFile(Outside("moved/disc 2/1.mp3"), "song");
    writeFile(Outside("replaced/2.mp3"), "song");
    writeFile(InTree("replaced/3.mp3"), "song");
    watched seen = watchUntilMarker(watch, Marker());
    EXPECT_EQ(seen.everChanged, paths({InTree("replaced/3.mp3")}));
    EXPECT_EQ(watch.WatchedFolders(), 2u);
}

TEST_F(TreeWatchTest, ALinkToAFolderOutsideIsNeitherFollowedNorWatched)
{
    makeDirectories(Outside("album"));
    ASSERT_EQ(symlink(fOutside.c_str(), InTree("link").c_str()), 0);
    TreeWatch watch;
    ASSERT_EQ(watch.AddTree(fTree), B_OK);
    EXPECT_EQ(watch.WatchedFolders(), 1u);
    writeFile(Outside("1.mp3"), "song");
    writeFile(Outside("album/2.mp3"), "song");
    watched seen = watchUntilMarker(watch, Marker());
    EXPECT_EQ(seen.everChanged, paths());
    EXPECT_EQ(watch.WatchedFolders(), 1u);
}

TEST_F(TreeWatchTest, ARootThatIsNoFolderIsRefused)
{
    ASSERT_EQ(symlink(fOutside.c_str(), InTree("link").c_str()), 0);
    writeFile(InTree("song.mp3"), "song");
    TreeWatch watch;
    EXPECT_EQ(watch.AddTree(InTree("link")), -ENOTDIR);
    EXPECT_EQ(watch.AddTree(InTree("song.mp3")), -ENOTDIR);
    EXPECT_EQ(watch.AddTree(InTree("missing")), B_ENTRY_NOT_FOUND);
    EXPECT_EQ(watch.WatchedFolders(), 0u);
}

TEST_F(TreeWatchTest, PathsStartWithTheRootAsGivenWithoutTrailingSlashes)
{
    TreeWatch watch;
    ASSERT_EQ(watch.AddTree(fTree + "//"), B_OK);
    writeFile(InTree("song.mp3"), "song");
    watched seen = watchUntilMarker(watch, Marker());
    EXPECT_EQ(seen.changed, paths({InTree("song.mp3")}));
}

TEST_F(TreeWatchTest, ManyFilesOfOneCopyComeInFewBatchesEachPathOnce)
{
    makeDirectories(Outside("album"));
    for (int i = 0; i < 200; ++i)
        writeFile(Outside("album/" + std::to_string(i) + ".mp3"), "song");
    TreeWatch watch;
    ASSERT_EQ(watch.AddTree(fTree), B_OK);
    std::filesystem::copy(Outside("album"), InTree("album"));
    // Each file written twice: one path in the batch.
    for (int i = 0; i < 200; ++i)
        writeFile(InTree("album/" + std::to_string(i) + ".mp3"), "song again");
    watched seen = watchUntilMarker(watch, Marker());
    EXPECT_EQ(seen.changed.size(), 200u);
    EXPECT_LE(seen.batches, 3u);
}

TEST_F(TreeWatchTest, FoldersMadeAndRemovedLeaveNoWatchBehind)
{
    TreeWatch watch;
    ASSERT_EQ(watch.AddTree(fTree), B_OK);
    for (int i = 0; i < 50; ++i) {
        std::string folder = InTree("folder " + std::to_string(i));
        makeDirectories(folder + "/inner");
        writeFile(folder + "/inner/song.mp3", "song");
        watchUntilMarker(watch, Marker());
        std::filesystem::remove_all(folder);
    }
    watchUntilMarker(watch, Marker());
    EXPECT_EQ(watch.WatchedFolders(), 1u);
}

TEST_F(TreeWatchTest, AnOverflowAsksForARescanOfEachTreeAndTheWatchGoesOn)
{
    std::string second = fDir.file("second");
    makeDirectories(second);
    makeDirectories(InTree("album"));
    TreeWatch watch;
    ASSERT_EQ(watch.AddTree(fTree), B_OK);
    ASSERT_EQ(watch.AddTree(second), B_OK);
    std::string overflow = inotifyEventBytes({{-1, IN_Q_OVERFLOW, 0, ""}});
    watch.TakeEvents(reinterpret_cast<const uint8_t*>(overflow.data()), overflow.size());
    writeFile(InTree("album/song.mp3"), "song");
    watched seen = watchUntilMarker(watch, Marker());
    EXPECT_EQ(seen.rescan, paths({fTree, second}));
    EXPECT_EQ(seen.changed, paths({InTree("album/song.mp3")}));
    EXPECT_EQ(watch.WatchedFolders(), 3u);
}

TEST_F(TreeWatchTest, EventsOfNoWatchOrWithNamesThatLeaveTheFolderAreDropped)
{
    TreeWatch watch;
    ASSERT_EQ(watch.AddTree(fTree), B_OK);
    std::string events = inotifyEventBytes({
        {12345, IN_CLOSE_WRITE, 0, "stranger.mp3"},
        {1, IN_CLOSE_WRITE, 0, "../escape.mp3"},
        {1, IN_CLOSE_WRITE, 0, ".."},
    });
    watch.TakeEvents(reinterpret_cast<const uint8_t*>(events.data()), events.size());
    watched seen = watchUntilMarker(watch, Marker());
    EXPECT_EQ(seen.everChanged, paths());
}

TEST(TreeWatchLimits, TheAdviceNamesTheLimitAndHowToRaiseIt)
{
    EXPECT_EQ(watchLimitAdvice(watch_limit::watches),
              "out of inotify watches: raise fs.inotify.max_user_watches "
              "(as root: sysctl fs.inotify.max_user_watches=524288)");
    EXPECT_EQ(watchLimitAdvice(watch_limit::instances),
              "out of inotify instances: raise fs.inotify.max_user_instances "
              "(as root: sysctl fs.inotify.max_user_instances=1024)");
    EXPECT_EQ(watchLimitAdvice(watch_limit::none), "");
}

// The kernel's limits of inotify are per user namespace: a child in a new
// one may lower its own. False where no user namespace can be made.
bool mayLowerInotifyLimits()
{
    pid_t child = fork();
    if (child == 0) {
        int limit = unshare(CLONE_NEWUSER) == 0
            ? open("/proc/sys/user/max_inotify_watches", O_WRONLY) : -1;
        _exit(limit >= 0 && write(limit, "100", 3) == 3 ? 0 : 1);
    }
    int status = 0;
    return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status)
        && WEXITSTATUS(status) == 0;
}

// In a child, in a user namespace of its own whose limit `name` is `value`.
void lowerInotifyLimit(const char* name, const char* value)
{
    if (unshare(CLONE_NEWUSER) != 0)
        _exit(10);
    int limit = open((std::string("/proc/sys/user/") + name).c_str(), O_WRONLY);
    if (limit < 0 || write(limit, value, strlen(value)) != static_cast<ssize_t>(strlen(value)))
        _exit(11);
    close(limit);
}

// The child's side: `tree` of four folders and a folder of two moved into
// it. Returns 0 when the watch told the limit as it should have.
int watchWithFiveWatches(const std::string& tree, const std::string& album)
{
    lowerInotifyLimit("max_inotify_watches", "5");
    TreeWatch watch;
    if (watch.AddTree(tree) != B_OK || watch.WatchedFolders() != 4)
        return 1;
    // The folder moved in takes the last watch, its inner one finds none:
    // its files are told all the same, with the limit.
    std::rename(album.c_str(), (tree + "/album").c_str());
    watch_batch told;
    watch.Run([&](const watch_batch& batch) {
        told = batch;
        return false;
    });
    std::vector<std::string> files = {tree + "/album/1.mp3", tree + "/album/disc 2/2.mp3"};
    if (told.changed != files || told.limit != watch_limit::watches)
        return 2;
    TreeWatch second;
    if (second.AddTree(tree) != -ENOSPC || second.Limit() != watch_limit::watches)
        return 3;
    return 0;
}

TEST(TreeWatchLimits, RunningOutOfWatchesOrInstancesNamesTheLimit)
{
    if (!mayLowerInotifyLimits())
        GTEST_SKIP() << "no user namespace here to lower the limits in";
    TempDir dir("tree-watch-limit");
    std::string tree = dir.file("tree");
    makeDirectories(tree + "/a/b/c");
    makeDirectories(dir.file("album/disc 2"));
    writeFile(dir.file("album/1.mp3"), "song");
    writeFile(dir.file("album/disc 2/2.mp3"), "song");
    EXPECT_EXIT(_exit(watchWithFiveWatches(tree, dir.file("album"))),
                testing::ExitedWithCode(0), "");
    EXPECT_EXIT({
        lowerInotifyLimit("max_inotify_instances", "0");
        TreeWatch watch;
        _exit(watch.InitCheck() == -EMFILE && watch.Limit() == watch_limit::instances
              && watch.AddTree(tree) == -EMFILE ? 0 : 1);
    }, testing::ExitedWithCode(0), "");
}

// Run in a child (the stop flag, once set, stays set): the child exits 0
// when the watch ended as it should have.
TEST(TreeWatchStop, AStopSignalEndsTheWait)
{
    TempDir dir("tree-watch-stop");
    EXPECT_EXIT({
        catchStopSignals();
        TreeWatch watch;
        if (watch.AddTree(dir.path()) != B_OK)
            _exit(1);
        // The sender takes no stop signal itself, as the tools' other
        // threads do not: the one waiting must be the one to take it.
        std::thread sender([] {
            sigset_t stop;
            sigemptyset(&stop);
            addStopSignals(&stop);
            pthread_sigmask(SIG_BLOCK, &stop, nullptr);
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            kill(getpid(), SIGTERM);
        });
        status_t status = watch.Run([](const watch_batch&) { return true; });
        sender.join();
        _exit(status == B_OK && stopRequested() ? 0 : 2);
    }, testing::ExitedWithCode(0), "");
}

TEST(TreeWatchStop, AStopSignalDuringABatchEndsTheWatchAfterIt)
{
    TempDir dir("tree-watch-stop");
    EXPECT_EXIT({
        catchStopSignals();
        TreeWatch watch;
        if (watch.AddTree(dir.path()) != B_OK)
            _exit(1);
        writeFile(dir.file("song.mp3"), "song");
        int batches = 0;
        status_t status = watch.Run([&](const watch_batch&) {
            ++batches;
            raise(SIGINT);
            // Its work goes on with the usual mask: the signal came at once.
            return stopRequested();
        });
        _exit(status == B_OK && batches == 1 ? 0 : 2);
    }, testing::ExitedWithCode(0), "");
}

// The parser of the kernel's bytes: whole events in order; an event cut
// short, or a name length past the end, ends the list.
TEST(InotifyEvents, WholeEventsAreTakenAndACutOneEndsTheList)
{
    std::vector<inotify_record> two = {
        {1, IN_CLOSE_WRITE, 0, "song.mp3"},
        {2, IN_MOVED_FROM | IN_ISDIR, 7, "album"},
        {-1, IN_Q_OVERFLOW, 0, ""},
    };
    std::string bytes = inotifyEventBytes(two);
    size_t header = sizeof(inotify_event);
    struct parse_case {
        const char* what;
        std::string bytes;
        std::vector<inotify_record> expected;
    };
    std::string longLength = inotifyEventBytes({{1, IN_DELETE, 0, "x"}});
    longLength[offsetof(inotify_event, len)] = 100;
    std::string noNul = inotifyEventBytes({{1, IN_DELETE, 0, "abcd"}}, 5);
    noNul.back() = 'e';
    const parse_case cases[] = {
        {"nothing", "", {}},
        {"all of them", bytes, two},
        {"the last header cut short", bytes.substr(0, bytes.size() - 1), {two[0], two[1]}},
        {"a name cut short", bytes.substr(0, header + 3), {}},
        {"a name length past the end", longLength, {}},
        {"a name that fills its room", noNul, {{1, IN_DELETE, 0, "abcde"}}},
        {"less than a header", std::string(header - 1, '\xff'), {}},
    };
    for (const parse_case& test : cases) {
        SCOPED_TRACE(test.what);
        std::string copy = test.bytes;  // exactly its length, for the sanitizers
        std::vector<uint8_t> exact(copy.begin(), copy.end());
        EXPECT_EQ(parseInotifyEvents(exact.data(), exact.size()), test.expected);
    }
}

}  // namespace
