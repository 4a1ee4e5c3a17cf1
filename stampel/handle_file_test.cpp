// The walk and the per-file pipeline run end to end against a tree that
// changes under them: files renamed over the one being read, a folder
// swapped for a link out of the tree, and a tree deeper than any path.
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <map>
#include <thread>

#include <gtest/gtest.h>

#include "testing/deep_tree.h"
#include "testing/folder_swap.h"
#include "testing/id3_builders.h"
#include "testing/mpeg_frames.h"
#include "testing/raw_xattr.h"
#include "testing/run_tool.h"
#include "testing/sqlite_rows.h"
#include "testing/temp_dir.h"

namespace {

// Long enough for the stream analysis to take a while, so that renames
// come while a file is read.
std::string songTitled(const std::string& title)
{
    return id3v2Tag(3, id3v2Frame(3, "TIT2", textBody(title))) + mpegFrames(FrameSpec{}, 400);
}

class HandleFileTest : public testing::Test {
protected:
    HandleFileTest()
        : fDir("handle-file")
    {
    }

    ToolResult stampel(const std::vector<std::string>& args, const child_setup& setup = {})
    {
        return runTool(STAMPEL_BINARY, args, fDir.path(), {{"XDG_DATA_HOME", fDir.file("data")}},
                       setup);
    }

    std::string addSong(const std::string& name, const std::string& content)
    {
        std::string path = fDir.file(name);
        writeFile(path, content);
        setStoredType(path);
        return path;
    }

    std::string store() const { return fDir.file("data/stampel/index.sqlite"); }

    TempDir fDir;
};

uint64_t inodeOf(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0 ? info.st_ino : 0;
}

}  // namespace

// Each replacement is written elsewhere and renamed over the song, as an
// editor saves; a second link keeps every one of them to be looked at.
TEST_F(HandleFileTest, NoAttributeLandsOnAFileThatWasNotRead)
{
    makeDirectories(fDir.file("songs"));
    makeDirectories(fDir.file("kept"));
    makeDirectories(fDir.file("staging"));
    ASSERT_EQ(stampel({"-i"}).err, "");
    std::map<uint64_t, std::string> titles;  // by inode, of every file that had the name
    std::string song = addSong("songs/song.mp3", songTitled("Title 0"));
    ASSERT_EQ(link(song.c_str(), fDir.file("kept/0").c_str()), 0);
    titles[inodeOf(song)] = "Title 0";

    std::atomic<bool> done = false;
    std::thread renamer([&] {
        for (int k = 1; k <= 3000 && !done; k++) {
            std::string title = "Title " + std::to_string(k);
            std::string next = addSong("staging/next", songTitled(title));
            link(next.c_str(), fDir.file("kept/" + std::to_string(k)).c_str());
            titles[inodeOf(next)] = title;
            rename(next.c_str(), song.c_str());
        }
    });
    for (int run = 0; run < 30; run++)
        stampel({"-f", "-r", "songs"});
    done = true;
    renamer.join();

    int tagged = 0;
    for (int k = 0; k < static_cast<int>(titles.size()); k++) {
        std::string kept = fDir.file("kept/" + std::to_string(k));
        std::optional<std::string> title = rawGetXattr(kept, "user.haiku.Audio:Title");
        if (!title)
            continue;
        tagged++;
        EXPECT_EQ(*title, stringValue("Title " + std::to_string(k))) << kept;
    }
    EXPECT_GT(tagged, 0);
    // The index took each inode from the file that was read, too.
    for (const sqlite_row& entry : sqliteRows(store(),
             "SELECT entries.inode, entries.value FROM entries"
             " JOIN indices ON indices.id = entries.index_id WHERE indices.name = 'Audio:Title'")) {
        auto title = titles.find(std::stoull(entry[0]));
        ASSERT_NE(title, titles.end()) << entry[0];
        EXPECT_EQ(entry[1], title->second) << entry[0];
    }
}

// The folder goes back and forth between being itself and being a link
// to a folder of typed songs outside the tree, while the tree is tagged.
TEST_F(HandleFileTest, AWalkNeverLeavesItsTree)
{
    makeDirectories(fDir.file("tree/folder"));
    makeDirectories(fDir.file("outside"));
    for (int i = 0; i < 20; i++) {
        addSong("tree/folder/" + std::to_string(i) + ".mp3", mpegFrames(FrameSpec{}, 20));
        addSong("tree/" + std::to_string(i) + ".mp3", mpegFrames(FrameSpec{}, 20));
        addSong("outside/" + std::to_string(i) + ".mp3", mpegFrames(FrameSpec{}, 20));
    }
    {
        FolderSwap swap(fDir.file("tree/folder"), "../outside");
        for (int run = 0; run < 20; run++)
            stampel({"-f", "-r", "-m", "tree"});
    }

    for (int i = 0; i < 20; i++) {
        std::string outside = fDir.file("outside/" + std::to_string(i) + ".mp3");
        EXPECT_EQ(rawListXattrs(outside), std::vector<std::string>{"user.haiku.BEOS:TYPE"})
            << outside;
        EXPECT_TRUE(rawGetXattr(fDir.file("tree/" + std::to_string(i) + ".mp3"),
                                "user.haiku.Audio:Title").has_value()) << i;
    }
}

TEST_F(HandleFileTest, EveryFileOfATreeDeeperThanAnyPathIsTagged)
{
    // 300 levels of 24 bytes: the lower half lies beyond PATH_MAX.
    deep_tree tree{fDir.file("deep"), 300, "a-folder-of-a-deep-tree", "Band - Song.mp3"};
    makeDirectories(tree.root);
    makeDeepTree(tree, mpegFrames(FrameSpec{}, 20));
    ASSERT_EQ(stampel({"-i"}).err, "");
    // Whatever the limit of open descriptors, down to a few dozen.
    const rlim_t limits[] = {RLIM_INFINITY, 64};
    for (rlim_t limit : limits) {
        ToolResult result = stampel({"-f", "-r", "-m", "deep"}, [limit] {
            struct rlimit descriptors = {limit, limit};
            return limit == RLIM_INFINITY || setrlimit(RLIMIT_NOFILE, &descriptors) == 0;
        });
        EXPECT_EQ(result.status, 0) << limit;
        EXPECT_EQ(result.err, "") << limit;
        std::vector<std::optional<std::string>> titles =
            deepTreeXattrs(tree, "user.haiku.Audio:Title");
        ASSERT_EQ(titles.size(), 300u);
        for (size_t level = 0; level < titles.size(); level++)
            EXPECT_EQ(titles[level], stringValue("Song")) << limit << " " << level;
    }
    // Recorded with their whole paths, each a folder longer than the last.
    std::vector<sqlite_row> paths = sqliteRows(store(),
        "SELECT files.path FROM files ORDER BY length(files.path)");
    ASSERT_EQ(paths.size(), 300u);
    EXPECT_GT(paths.back()[0].size(), static_cast<size_t>(PATH_MAX));
    EXPECT_TRUE(paths.back()[0].ends_with("/a-folder-of-a-deep-tree/Band - Song.mp3"));
}
