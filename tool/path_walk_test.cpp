// The walk of the path arguments: what reaches each handler, in which
// order, with one job and with several, and where a stop signal ends it.
#include "tool/path_walk.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "testing/data_home.h"
#include "testing/temp_dir.h"
#include "tool/stop_signals.h"
#include "tool/tool_output.h"

namespace {

// Standard error goes to a file while it lives: the walk prints there.
class ErrorToFile {
public:
    explicit ErrorToFile(const std::string& path)
        : fPath(path),
          fSaved(dup(STDERR_FILENO))
    {
        int file = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(file, STDERR_FILENO);
        close(file);
    }
    ~ErrorToFile() { Restore(); }

    // Ends the redirection; returns what was written meanwhile.
    std::string Restore()
    {
        if (fSaved >= 0) {
            dup2(fSaved, STDERR_FILENO);
            close(fSaved);
            fSaved = -1;
        }
        return readFile(fPath);
    }

private:
    std::string fPath;
    int fSaved;
};

// A file named quiet... prints nothing; any other says it was worked on.
// Every step is one line on standard error, so that the file shows them
// in the order they came out.
path_handlers loggingHandlers(const std::string& root, std::atomic<int>* offThread)
{
    std::thread::id walker = std::this_thread::get_id();
    auto relative = [root](const std::string& path) { return path.substr(root.size() + 1); };
    return {
        [=](BEntry* entry, const std::string& argument) {
            std::string path = relative(entry->Path());
            // The argument a file came from, and its path below it, say
            // where it is: a line that no walk expects when they do not.
            std::string below = pathBelowRoot(entry->Path(), argument);
            if (relative(argument) + (argument == entry->Path() ? "" : "/" + below) != path)
                toolErr("%s not under %s\n", path.c_str(), argument.c_str());
            if (std::this_thread::get_id() != walker)
                (*offThread)++;
            if (path.find("quiet") == std::string::npos)
                toolErr("work %s\n", path.c_str());
            return std::function<void()>([path] { toolErr("then %s\n", path.c_str()); });
        },
        [=](const std::string& path, status_t) {
            toolErr("missing %s\n", relative(path).c_str());
        },
        [=](const std::string& path, status_t) {
            toolErr("unreadable %s\n", relative(path).c_str());
        },
        [] { toolErr("before\n"); },
    };
}

// `lines` with "before" taken out.
std::string withoutBefore(const std::string& lines)
{
    std::string kept;
    size_t start = 0;
    while (start < lines.size()) {
        size_t end = lines.find('\n', start) + 1;
        std::string line = lines.substr(start, end - start);
        if (line != "before\n")
            kept += line;
        start = end;
    }
    return kept;
}

// Each "work" line, and only those, comes right after a "before".
bool beforeEachOutput(const std::string& lines)
{
    std::string previous;
    size_t start = 0;
    while (start < lines.size()) {
        size_t end = lines.find('\n', start) + 1;
        std::string line = lines.substr(start, end - start);
        if ((line.rfind("work ", 0) == 0) != (previous == "before\n"))
            return false;
        previous = line;
        start = end;
    }
    return true;
}

class PathWalkTest : public testing::Test {
protected:
    PathWalkTest()
    {
        writeFile(fDir.file("one"), "");
        makeDirectories(fDir.file("folder/inner"));
        writeFile(fDir.file("folder/inner/three"), "");
        makeDirectories(fDir.file("many"));
        for (int i = 0; i < 40; i++)
            writeFile(fDir.file("many/" + std::string(i % 3 == 0 ? "quiet" : "song")
                                + std::to_string(i)), "");
        writeFile(fDir.file("quiet two"), "");
    }

    std::vector<std::string> paths() const
    {
        return {fDir.file("one"), fDir.file("missing"), fDir.file("folder"), fDir.file("many"),
                fDir.file("quiet two")};
    }

    // What the walk of paths() printed, with `recursive` and `jobs`; the
    // number of files worked on off this thread goes to `offThread`.
    std::string walk(bool recursive, unsigned jobs, int* offThread)
    {
        std::atomic<int> workers{0};
        ErrorToFile error(fDir.file("stderr-" + std::to_string(fRuns++)));
        walkPaths(paths(), recursive, jobs, loggingHandlers(fDir.path(), &workers));
        *offThread = workers;
        return error.Restore();
    }

    TempDir fDir{"path-walk"};
    DataHomeGuard fHome{fDir.file("data")};
    int fRuns = 0;
};

// Walks `paths` with `jobs`, the first file's follow-up raising SIGINT;
// true when the walk stopped there: one job handled no other file, more
// delivered every file handed out and no more than the first `limit`.
bool stopsAfterTheFirstFile(const std::vector<std::string>& paths, unsigned jobs, int limit)
{
    catchStopSignals();
    std::atomic<int> worked{0};
    int delivered = 0;
    path_handlers handlers{[&](BEntry*, const std::string&) {
        worked++;
        return std::function<void()>([&] {
            if (delivered++ == 0)
                raise(SIGINT);
        });
    }, [](const std::string&, status_t) {}, nullptr, nullptr};
    walkPaths(paths, true, jobs, handlers);
    return stopRequested() && worked == delivered
        && (jobs == 1 ? delivered == 1 : delivered < limit);
}

}  // namespace

// With one job each step comes at once on this thread; with more, the
// files are worked on elsewhere and everything comes out as with one, the
// handler before each file that printed something aside.
TEST_F(PathWalkTest, WithAnyJobsEveryStepComesOutInTheOrderOfOneJob)
{
    for (bool recursive : {false, true}) {
        int offThread = 0;
        std::string one = walk(recursive, 1, &offThread);
        EXPECT_EQ(offThread, 0);
        std::string opening = "work one\nthen one\nmissing missing\n";
        std::string closing = "then quiet two\n";
        if (!recursive) {
            EXPECT_EQ(one, opening + "work folder\nthen folder\nwork many\nthen many\n" + closing);
        } else {
            ASSERT_EQ(one.rfind(opening + "work folder/inner/three\nthen folder/inner/three\n", 0),
                      0u) << one;
            EXPECT_EQ(one.substr(one.size() - closing.size()), closing);
            EXPECT_NE(one.find("then many/quiet0\n"), std::string::npos);
            EXPECT_NE(one.find("work many/song1\nthen many/song1\n"), std::string::npos);
            EXPECT_EQ(one.find("work many/quiet"), std::string::npos);
        }
        for (unsigned jobs : {4u, 8u}) {
            std::string several = walk(recursive, jobs, &offThread);
            EXPECT_EQ(withoutBefore(several), one) << recursive << " " << jobs;
            EXPECT_TRUE(beforeEachOutput(several)) << several;
            EXPECT_GT(offThread, 0) << jobs;
        }
    }
}

// The signal is noted, not acted on, in a child of its own.
TEST_F(PathWalkTest, AStopSignalEndsTheWalkBetweenTwoFiles)
{
    std::vector<std::string> paths = {fDir.file("many"), fDir.file("one")};
    for (unsigned jobs : {1u, 4u}) {
        EXPECT_EXIT(_exit(stopsAfterTheFirstFile(paths, jobs, 41) ? 0 : 1),
                    testing::ExitedWithCode(0), "") << jobs;
    }
}

TEST(PathBelowRoot, AMembersPathLosesItsArgumentAndAnArgumentStaysWhole)
{
    const struct {
        const char* path;
        const char* root;
        const char* below;
    } cases[] = {
        {"Music/Can/Tago Mago/01 Paperhouse.mp3", "Music", "Can/Tago Mago/01 Paperhouse.mp3"},
        {"Music/Can/01 Song.mp3", "Music/", "Can/01 Song.mp3"},
        {"/Can/01 Song.mp3", "/", "Can/01 Song.mp3"},
        {"./Can/01 Song.mp3", ".", "Can/01 Song.mp3"},
        {"Can/Tago Mago/01 Paperhouse.mp3", "Can/Tago Mago/01 Paperhouse.mp3",
         "Can/Tago Mago/01 Paperhouse.mp3"},
        {"Musical/01 Song.mp3", "Music", "Musical/01 Song.mp3"},
    };
    for (const auto& test : cases)
        EXPECT_STREQ(pathBelowRoot(test.path, test.root), test.below) << test.path;
}

// Two names of one file, which the workers check, are never worked on at
// once, and in the order the walk met them; other files go on beside them.
TEST(PathWalk, WithJobsTheNamesOfOneFileAreWorkedOnInTurn)
{
    TempDir dir("path-walk-links");
    makeDirectories(dir.file("tree"));
    writeFile(dir.file("tree/file"), "");
    for (int i = 0; i < 60; i++) {
        std::string name = dir.file("tree/name" + std::to_string(i));
        if (i % 2 == 0)
            ASSERT_EQ(link(dir.file("tree/file").c_str(), name.c_str()), 0);
        else
            writeFile(name, "");
    }
    std::vector<std::string> metOrder;
    std::vector<std::string> workOrder;
    std::mutex mutex;
    std::atomic<int> atWork{0};
    std::atomic<bool> overlapped{false};
    auto isLink = [](const BEntry& entry) {
        struct stat info;
        return entry.GetStat(&info) == B_OK && info.st_nlink > 1;
    };
    path_handlers handlers{[&](BEntry* entry, const std::string&) {
        if (!isLink(*entry))
            return std::function<void()>();
        if (atWork++ != 0)
            overlapped = true;
        {
            std::lock_guard<std::mutex> lock(mutex);
            workOrder.push_back(entry->Path());
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        atWork--;
        std::string path = entry->Path();
        return std::function<void()>([&metOrder, path] { metOrder.push_back(path); });
    }, [](const std::string&, status_t) {}, nullptr, nullptr};
    walkPaths({dir.file("tree")}, true, 8, handlers);
    EXPECT_FALSE(overlapped);
    EXPECT_EQ(metOrder.size(), 31u);
    EXPECT_EQ(workOrder, metOrder);
}
