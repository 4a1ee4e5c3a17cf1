// Option -i run end to end, and what tagging runs then leave in the index
// store, read back with SQLite itself.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <thread>

#include <gtest/gtest.h>

#include "platform/index/mount_table.h"
#include "testing/data_home.h"
#include "testing/mpeg_frames.h"
#include "testing/raw_xattr.h"
#include "testing/run_tool.h"
#include "testing/sqlite_rows.h"
#include "testing/temp_dir.h"

namespace {

using rows = std::vector<sqlite_row>;

// name, type (CSTR 1129534546, LONG 1280265799), in the order made.
const rows kIndices = {
    {"Audio:Artist", "1129534546"},
    {"Audio:Title", "1129534546"},
    {"Audio:Album", "1129534546"},
    {"Audio:Track", "1280265799"},
    {"Audio:Year", "1280265799"},
    {"Audio:Comment", "1129534546"},
    {"Audio:Genre", "1129534546"},
    {"Audio:Rating", "1280265799"},
    {"Audio:Bitrate", "1129534546"},
    {"Audio:Length", "1129534546"},
};

const sqlite_row kFramerateIndex = {"Audio:Framerate", "1129534546"};

std::string canonical(const std::string& path)
{
    char buffer[PATH_MAX];
    return realpath(path.c_str(), buffer) != nullptr ? buffer : "";
}

// The entry an index must hold for attribute `name` of the file at
// `path`: its value when the file has it with the index's type.
std::optional<std::string> indexedValue(const std::string& path, const std::string& name,
                                        const std::string& type)
{
    std::optional<std::string> raw = rawGetXattr(path, "user.haiku." + name);
    if (!raw || raw->size() < 4)
        return std::nullopt;
    uint32_t stored;
    memcpy(&stored, raw->data(), 4);
    if (std::to_string(stored) != type)
        return std::nullopt;
    std::string data = raw->substr(4);
    if (stored == 0x43535452)
        return data.substr(0, data.find('\0'));
    if (data.size() != 4)
        return std::nullopt;
    int32_t number;
    memcpy(&number, data.data(), 4);
    return std::to_string(number);
}

class IndicesTest : public testing::Test {
protected:
    IndicesTest()
        : fDir("indices")
    {
    }

    ToolResult stampel(const std::vector<std::string>& args, const std::string& home = "",
                       const std::string& folder = "")
    {
        return runTool(STAMPEL_BINARY, args, folder.empty() ? fDir.path() : folder,
                       {{"XDG_DATA_HOME", home.empty() ? dataHome() : home}});
    }

    std::string dataHome() const { return fDir.file("data"); }
    std::string store() const { return fDir.file("data/stampel/index.sqlite"); }

    rows indices()
    {
        return sqliteRows(store(), "SELECT name, type FROM indices ORDER BY id");
    }

    std::string addSong(const std::string& name)
    {
        std::string path = fDir.file(name);
        writeFile(path, mpegFrames(FrameSpec{}, 20));
        setStoredType(path);
        return path;
    }

    // What the store holds for the file at `path`: name and value per
    // entry, in index order, with the inode and path it was recorded under.
    rows entriesOf(const std::string& path)
    {
        struct stat info;
        lstat(path.c_str(), &info);
        rows entries;
        for (const sqlite_row& entry : sqliteRows(store(),
                 "SELECT entries.inode, indices.name, entries.value, files.path FROM entries"
                 " JOIN indices ON indices.id = entries.index_id"
                 " JOIN files ON files.volume = indices.volume AND files.inode = entries.inode"
                 " ORDER BY indices.id")) {
            if (entry[0] == std::to_string(info.st_ino))
                entries.push_back({entry[1], entry[2], entry[3]});
        }
        return entries;
    }

    // What the store must hold for the file at `path`: an entry for each
    // attribute the file has under an index's name and type.
    rows expectedEntriesOf(const std::string& path)
    {
        rows expected;
        for (const sqlite_row& index : indices()) {
            if (std::optional<std::string> value = indexedValue(path, index[0], index[1]))
                expected.push_back({index[0], *value, canonical(path)});
        }
        return expected;
    }

    TempDir fDir;
};

// Starts the tool in `folder` with its output discarded and returns its
// process id at once, so that a test can kill it on the way.
pid_t startTool(const std::vector<std::string>& args, const std::string& folder,
                const std::string& home)
{
    pid_t child = fork();
    if (child != 0)
        return child;
    int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    dup2(null, 2);
    if (chdir(folder.c_str()) != 0)
        _exit(126);
    setenv("XDG_DATA_HOME", home.c_str(), 1);
    std::vector<char*> argv{const_cast<char*>(STAMPEL_BINARY)};
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    execv(STAMPEL_BINARY, argv.data());
    _exit(127);
}

}  // namespace

TEST_F(IndicesTest, AFreshStoreGetsTheTenIndicesOfTheCurrentVolume)
{
    ToolResult result = stampel({"-i"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(indices(), kIndices);

    struct stat info;
    stat(fDir.path().c_str(), &info);
    std::vector<mount_record> mounts;
    ASSERT_EQ(readMountTable(&mounts), B_OK);
    const mount_record* mount = findMount(mounts, info.st_dev, canonical(fDir.path()));
    ASSERT_NE(mount, nullptr);
    EXPECT_EQ(sqliteRows(store(), "SELECT volumes.device, volumes.mount_point FROM volumes"),
              (rows{{std::to_string(info.st_dev), mount->mountPoint}}));
}

TEST_F(IndicesTest, LaterRunsAreSilentAndFrameRateAddsItsIndexLast)
{
    ASSERT_EQ(stampel({"-i"}).err, "");
    ToolResult again = stampel({"-i"});
    EXPECT_EQ(again.status, 0);
    EXPECT_EQ(again.err, "");
    EXPECT_EQ(indices(), kIndices);

    ToolResult withFrameRate = stampel({"-i", "-F"});
    EXPECT_EQ(withFrameRate.err, "");
    rows expected = kIndices;
    expected.push_back(kFramerateIndex);
    EXPECT_EQ(indices(), expected);
}

TEST_F(IndicesTest, AStoreThatCannotBeMadeGivesOneLinePerIndexAndTheRunGoesOn)
{
    for (const broken_data_home& home : makeBrokenDataHomes(fDir)) {
        for (bool withFrameRate : {false, true}) {
            std::string name = home.label + (withFrameRate ? "-F.mp3" : ".mp3");
            std::string song = addSong(name);
            ToolResult result = stampel({withFrameRate ? "-imF" : "-im", name}, home.folder);
            std::string expected;
            rows table = kIndices;
            if (withFrameRate)
                table.push_back(kFramerateIndex);
            for (const sqlite_row& index : table)
                expected += "index creation failed for \"" + index[0] + "\": " + home.reason + "\n";
            if (home.holdsDamagedStores)
                expected += "could not update the attribute index: " + home.reason + "\n";
            EXPECT_EQ(result.status, 0) << name;
            EXPECT_EQ(result.err, expected) << name;
            EXPECT_TRUE(rawGetXattr(song, "user.haiku.Audio:Year").has_value()) << name;
        }
    }
    EXPECT_EQ(readFile(fDir.file("damaged/stampel/index.sqlite")), std::string(8192, '\x5a'));
}

TEST_F(IndicesTest, AWorkingFolderWithoutVolumeGivesOneLineAndNoIndex)
{
    std::string song = addSong("song.mp3");
    makeDirectories(fDir.file("gone"));
    // A removed working folder has no path, so no volume can be found.
    ToolResult result = runTool("/bin/sh", {"-c", "cd gone && rmdir ../gone && exec \"$0\" -im "
                                            "../song.mp3", STAMPEL_BINARY},
                                fDir.path(), {{"XDG_DATA_HOME", dataHome()}});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "could not get device for index creation: "
                          + std::string(strerror(ENOENT)) + "\n");
    EXPECT_TRUE(rawGetXattr(song, "user.haiku.Audio:Year").has_value());
    struct stat info;
    EXPECT_NE(stat(store().c_str(), &info), 0);
}

TEST_F(IndicesTest, RegistrationFailureComesBeforeTheIndexLines)
{
    std::vector<broken_data_home> homes = makeBrokenDataHomes(fDir);
    ToolResult result = stampel({"-si"}, homes[0].folder);
    std::string lines = result.err;
    EXPECT_EQ(lines.substr(0, lines.find('\n') + 1), "could not init mime type.\n");
    EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 11);
}

TEST_F(IndicesTest, TaggingRecordsEveryIndexedAttribute)
{
    makeDirectories(fDir.file("a/b"));
    std::vector<std::string> songs = {addSong("a/one.mp3"),
                                      addSong("a/b/It's - Two'); DROP TABLE files; --.mp3"),
                                      addSong("three.mp3")};
    symlink("a", fDir.file("link").c_str());
    ASSERT_EQ(stampel({"-iF"}).err, "");

    ToolResult result = stampel({"-m", "-f", "-r", "a", "link/../three.mp3"});
    EXPECT_EQ(result.err, "");
    for (const std::string& song : songs) {
        rows expected = expectedEntriesOf(song);
        // Whatever else the readers find, the year is always written.
        EXPECT_NE(std::find(expected.begin(), expected.end(),
                            sqlite_row{"Audio:Year", "0", canonical(song)}),
                  expected.end()) << song;
        EXPECT_EQ(entriesOf(song), expected) << song;
    }
    EXPECT_EQ(sqliteRows(store(), "SELECT DISTINCT typeof(value) FROM entries"
                                  " JOIN indices ON indices.id = index_id"
                                  " WHERE name = 'Audio:Year'"),
              (rows{{"integer"}}));
}

TEST_F(IndicesTest, AttributesWrittenBeforeTheIndexAreNotInIt)
{
    std::string song = addSong("song.mp3");
    ASSERT_EQ(stampel({"-m", "song.mp3"}).err, "");
    ASSERT_EQ(stampel({"-i"}).err, "");
    EXPECT_TRUE(entriesOf(song).empty());

    ASSERT_EQ(stampel({"-m", "-f", "song.mp3"}).err, "");
    EXPECT_EQ(entriesOf(song), expectedEntriesOf(song));
    EXPECT_FALSE(entriesOf(song).empty());
}

TEST_F(IndicesTest, IndicesGoToTheCurrentFoldersVolumeOnly)
{
    struct stat shm, tree;
    if (stat("/dev/shm", &shm) != 0 || stat(fDir.path().c_str(), &tree) != 0
        || shm.st_dev == tree.st_dev)
        GTEST_SKIP() << "no second volume at /dev/shm";
    char folder[] = "/dev/shm/stampel-indices-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    std::string song = addSong("song.mp3");

    ToolResult result = stampel({"-i", "-m", song}, "", folder);
    rmdir(folder);
    EXPECT_EQ(result.err, "");
    EXPECT_TRUE(rawGetXattr(song, "user.haiku.Audio:Year").has_value());
    EXPECT_EQ(sqliteRows(store(), "SELECT device FROM volumes"),
              (rows{{std::to_string(shm.st_dev)}}));
    EXPECT_EQ(sqliteRows(store(), "SELECT count(*) FROM entries"), (rows{{"0"}}));
}

TEST_F(IndicesTest, TaggingWithoutAStoreMakesNone)
{
    addSong("song.mp3");
    ASSERT_EQ(stampel({"-m", "-f", "song.mp3"}).err, "");
    struct stat info;
    EXPECT_NE(stat(dataHome().c_str(), &info), 0);
}

TEST_F(IndicesTest, ConcurrentSetupRunsLeaveOneConsistentStore)
{
    makeDirectories(fDir.file("songs"));
    std::vector<std::string> songs;
    for (int i = 0; i < 40; i++)
        songs.push_back(addSong("songs/" + std::to_string(i) + ".mp3"));
    for (int round = 0; round < 6; round++) {
        std::string home = fDir.file("data-" + std::to_string(round));
        ToolResult first, second;
        std::thread other([&] { first = stampel({"-s", "-i", "-m", "-f", "-r", "songs"}, home); });
        second = stampel({"-s", "-i", "-m", "-f", "-r", "songs"}, home);
        other.join();
        for (const ToolResult* result : {&first, &second}) {
            EXPECT_EQ(result->status, 0) << round;
            EXPECT_EQ(result->err, "") << round;
        }
        std::string mime = home + "/stampel/mime.sqlite";
        std::string index = home + "/stampel/index.sqlite";
        EXPECT_EQ(sqliteRows(mime, "PRAGMA integrity_check"), (rows{{"ok"}}));
        EXPECT_EQ(sqliteRows(index, "PRAGMA integrity_check"), (rows{{"ok"}}));
        EXPECT_EQ(sqliteRows(mime, "SELECT count(*) FROM types"), (rows{{"1"}}));
        EXPECT_EQ(sqliteRows(mime, "SELECT group_concat(extension) FROM"
                                   " (SELECT extension FROM extensions ORDER BY position)"),
                  (rows{{"mp3,MP3,mp2,MP2,Mp3,Mp2"}}));
        EXPECT_EQ(sqliteRows(mime, "SELECT count(*) FROM attr_infos"), (rows{{"10"}}));
        EXPECT_EQ(sqliteRows(index, "SELECT name, type FROM indices ORDER BY id"), kIndices);
        EXPECT_EQ(sqliteRows(index, "SELECT count(*) FROM entries JOIN indices"
                                    " ON indices.id = index_id WHERE name = 'Audio:Year'"),
                  (rows{{std::to_string(songs.size())}}));
    }
}

TEST_F(IndicesTest, AKilledRunLeavesStoresThatTheNextRunCompletes)
{
    makeDirectories(fDir.file("songs"));
    std::vector<std::string> songs;
    for (int i = 0; i < 300; i++)
        songs.push_back(addSong("songs/" + std::to_string(i) + ".mp3"));
    const std::vector<std::string> args = {"-s", "-i", "-m", "-f", "-r", "songs"};
    auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(stampel(args, fDir.file("data-whole")).err, "");
    auto whole = std::chrono::steady_clock::now() - start;
    // Kills spread over the whole run: in the middle of the setup, of
    // the walk, and of writing a group of records.
    const int rounds = 12;
    for (int round = 0; round < rounds; round++) {
        std::string home = fDir.file("data-" + std::to_string(round));
        pid_t child = startTool(args, fDir.path(), home);
        std::this_thread::sleep_for(whole * round / rounds);
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);

        for (const char* name : {"/stampel/mime.sqlite", "/stampel/index.sqlite"}) {
            struct stat info;
            if (stat((home + name).c_str(), &info) == 0 && info.st_size > 0) {
                EXPECT_EQ(sqliteRows(home + name, "PRAGMA integrity_check"), (rows{{"ok"}}))
                    << round << name;
            }
        }
        ToolResult next = stampel(args, home);
        EXPECT_EQ(next.err, "") << round;
        EXPECT_EQ(sqliteRows(home + "/stampel/mime.sqlite", "SELECT count(*) FROM extensions"),
                  (rows{{"6"}})) << round;
        EXPECT_EQ(sqliteRows(home + "/stampel/index.sqlite",
                             "SELECT count(*) FROM entries JOIN indices"
                             " ON indices.id = index_id WHERE name = 'Audio:Year'"),
                  (rows{{std::to_string(songs.size())}})) << round;
    }
}
