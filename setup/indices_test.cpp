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
#include <functional>
#include <map>
#include <thread>

#include <gtest/gtest.h>

#include "platform/index/mount_table.h"
#include "testing/data_home.h"
#include "testing/full_disk.h"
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

// Kept apart from kIndices because only runs with -F make it. Its row is the last in the tool's
// table, so tests append it to a copy of kIndices to get the expected order.
const sqlite_row kFramerateIndex = {"Audio:Framerate", "1129534546"};

// Resolves links and dot segments, so that the result can be compared with the paths the store
// records. A path that cannot be resolved gives an empty string.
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
    // The raw attribute is a four-byte type code followed by the data. A value shorter than the
    // code has no type, so it counts as not indexed.
    std::optional<std::string> raw = rawGetXattr(path, "user.haiku." + name);
    if (!raw || raw->size() < 4)
        return std::nullopt;
    // Copied out with memcpy because the string's bytes need not be aligned for a uint32_t. The
    // comparison is made in decimal text, the form in which SQLite rows arrive: 0x43535452 becomes
    // "1129534546".
    uint32_t stored;
    memcpy(&stored, raw->data(), 4);
    if (std::to_string(stored) != type)
        return std::nullopt;
    std::string data = raw->substr(4);
    // A string ends at its first NUL. Without one, find returns npos and substr keeps the whole
    // value.
    if (stored == 0x43535452)
        return data.substr(0, data.find('\0'));
    // Any other type is read as a 32-bit number, so the data must be exactly four bytes long.
    if (data.size() != 4)
        return std::nullopt;
    int32_t number;
    memcpy(&number, data.data(), 4);
    return std::to_string(number);
}

// Each test has its own temporary folder with a data home inside it, so no test sees another's
// store. Expected entries are worked out from the attributes really on the files, not from fixed
// values, so the checks hold whatever the tagging run found to write.
class IndicesTest : public testing::Test {
protected:
    IndicesTest()
        : fDir("indices")
    {
    }

    // An empty `home` stands for the test's own data home and an empty `folder` for the test
    // folder. The folder matters with -i, since it decides which volume gets the indices.
    ToolResult stampel(const std::vector<std::string>& args, const std::string& home = "",
                       const std::string& folder = "")
    {
        return runTool(STAMPEL_BINARY, args, folder.empty() ? fDir.path() : folder,
                       {{"XDG_DATA_HOME", home.empty() ? dataHome() : home}});
    }

    std::string dataHome() const { return fDir.file("data"); }
    // Goes through fStoreHome, so setting that field redirects indices(), entriesByInode() and
    // expectedEntriesOf() to another data home at once.
    std::string store() const
    {
        return (fStoreHome.empty() ? dataHome() : fStoreHome) + "/stampel/index.sqlite";
    }

    // Sorted by id, so a comparison with kIndices checks the order of creation as well as the
    // names and types.
    rows indices()
    {
        return sqliteRows(store(), "SELECT name, type FROM indices ORDER BY id");
    }

    // `name` may contain folders, but they must exist already. The full path is returned for
    // reading attributes back, while the tool is often given the relative name.
    std::string addSong(const std::string& name)
    {
        std::string path = fDir.file(name);
        writeFile(path, mpegFrames(FrameSpec{}, 20));
        setStoredType(path);
        return path;
    }

    // What the store holds for each inode: name and value per entry, in
    // index order, with the path it was recorded under.
    std::map<std::string, rows> entriesByInode()
    {
        // Keyed by the inode number as decimal text. Files are joined on volume and inode
        // together, because an inode number is unique only within its file system. The inner joins
        // leave out an entry without an index or file row; expectIndexEqualToFiles notices such
        // entries through its total count.
        std::map<std::string, rows> entries;
        for (const sqlite_row& entry : sqliteRows(store(),
                 "SELECT entries.inode, indices.name, entries.value, files.path FROM entries"
                 " JOIN indices ON indices.id = entries.index_id"
                 " JOIN files ON files.volume = indices.volume AND files.inode = entries.inode"
                 " ORDER BY indices.id"))
            entries[entry[0]].push_back({entry[1], entry[2], entry[3]});
        return entries;
    }

    // What the store holds for the file at `path`.
    rows entriesOf(const std::string& path)
    {
        struct stat info;
        lstat(path.c_str(), &info);
        // Indexing the map adds an empty list for an unknown inode, so a file without entries
        // compares equal to an empty expectation.
        return entriesByInode()[std::to_string(info.st_ino)];
    }

    // What the store must hold for the file at `path`: an entry for each
    // attribute the file has under the name and type of one of `indexRows`
    // (of the store's, when not given).
    rows expectedEntriesOf(const std::string& path, const rows& indexRows = {})
    {
        // Filled in the order of the index rows, which matches the ORDER BY in entriesByInode();
        // the two lists are compared element by element, so both orders must stay the same.
        rows expected;
        for (const sqlite_row& index : indexRows.empty() ? indices() : indexRows) {
            if (std::optional<std::string> value = indexedValue(path, index[0], index[1]))
                expected.push_back({index[0], *value, canonical(path)});
        }
        return expected;
    }

    // `count` songs in folder `folder` of the test folder, whose names
    // give artist and title.
    std::vector<std::string> addSongs(const std::string& folder, int count)
    {
        makeDirectories(fDir.file(folder));
        std::vector<std::string> songs;
        for (int i = 0; i < count; i++)
            songs.push_back(addSong(folder + "/Band - Song " + std::to_string(i) + ".mp3"));
        return songs;
    }

    // Checks that the store of data home `home` holds exactly the entries
    // that the live attributes of `songs` give, and no others.
    void expectIndexEqualToFiles(const std::vector<std::string>& songs, const std::string& home)
    {
        // The store is switched for the length of this check and put back at the end, so later
        // calls in the same test read the store they read before.
        std::string saved = fStoreHome;
        fStoreHome = home;
        std::map<std::string, rows> entries = entriesByInode();
        // Read once and handed to expectedEntriesOf, which would otherwise query the store again
        // for each song, 3000 times in the largest test.
        rows indexRows = indices();
        size_t expectedCount = 0;
        for (const std::string& song : songs) {
            struct stat info;
            lstat(song.c_str(), &info);
            rows expected = expectedEntriesOf(song, indexRows);
            expectedCount += expected.size();
            EXPECT_EQ(entries[std::to_string(info.st_ino)], expected) << song;
        }
        // The loop looks only at the inodes of `songs`. Comparing the total over the bare entries
        // table also catches entries of other files and those the joins leave out. For example, 3
        // songs with 4 expected entries each require a count of 12.
        EXPECT_EQ(sqliteRows(store(), "SELECT count(*) FROM entries"),
                  (rows{{std::to_string(expectedCount)}}));
        fStoreHome = saved;
    }

    TempDir fDir;
    std::string fStoreHome;  // the data home store() reads, when not the test's
};

}  // namespace

TEST_F(IndicesTest, AFreshStoreGetsTheTenIndicesOfTheCurrentVolume)
{
    ToolResult result = stampel({"-i"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(indices(), kIndices);

    // The expected volume is looked up here from the test folder's own device number and canonical
    // path. The comparison with the whole table also requires that the run recorded exactly one
    // volume.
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
    // On this run each index exists already, which createIndex takes as success, so nothing may be
    // printed and no row may be added twice.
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
            // The label and suffix give each combination its own file, so the attribute check
            // below cannot be met by a file tagged in an earlier pass.
            std::string name = home.label + (withFrameRate ? "-F.mp3" : ".mp3");
            std::string song = addSong(name);
            ToolResult result = stampel({withFrameRate ? "-imF" : "-im", name}, home.folder);
            std::string expected;
            rows table = kIndices;
            if (withFrameRate)
                table.push_back(kFramerateIndex);
            for (const sqlite_row& index : table)
                expected += "index creation failed for \"" + index[0] + "\": " + home.reason + "\n";
            // Damaged stores are met twice, once by index creation and once by tagging, so they
            // add one more line after those of the indices. The other homes give the index lines
            // alone.
            if (home.holdsDamagedStores)
                expected += "could not update the attribute index: " + home.reason + "\n";
            EXPECT_EQ(result.status, 0) << name;
            EXPECT_EQ(result.err, expected) << name;
            // Attributes live on the file itself, so tagging must succeed even when nothing can be
            // indexed.
            EXPECT_TRUE(rawGetXattr(song, "user.haiku.Audio:Year").has_value()) << name;
        }
    }
    // A store that cannot be read must be left byte for byte as it was, not replaced by a new one.
    EXPECT_EQ(readFile(fDir.file("damaged/stampel/index.sqlite")), std::string(8192, '\x5a'));
}

TEST_F(IndicesTest, AWorkingFolderWithoutVolumeGivesOneLineAndNoIndex)
{
    std::string song = addSong("song.mp3");
    // The shell enters the folder, removes it and then becomes the tool through exec, so the tool
    // starts in a folder that no longer exists. The binary's path arrives as $0, which avoids
    // quoting it inside the script.
    makeDirectories(fDir.file("gone"));
    // A removed working folder has no path, so no volume can be found.
    ToolResult result = runTool("/bin/sh", {"-c", "cd gone && rmdir ../gone && exec \"$0\" -im "
                                            "../song.mp3", STAMPEL_BINARY},
                                fDir.path(), {{"XDG_DATA_HOME", dataHome()}});
    EXPECT_EQ(result.status, 0);
    // makeIndicesFor returns before its table when the device is negative, so there is one line
    // here and not one for each index.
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
    // The newline is included in the comparison. If there were none, npos + 1 wraps to 0 and the
    // empty result fails the check.
    EXPECT_EQ(lines.substr(0, lines.find('\n') + 1), "could not init mime type.\n");
    // One line from the registration, which stops at its first failure, and ten from the indices
    // made without -F.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 11);
}

TEST_F(IndicesTest, TaggingRecordsEveryIndexedAttribute)
{
    makeDirectories(fDir.file("a/b"));
    // The second name holds a quote and SQL text, so it would break a statement built by pasting
    // the path in. It must come back from the store unchanged.
    std::vector<std::string> songs = {addSong("a/one.mp3"),
                                      addSong("a/b/It's - Two'); DROP TABLE files; --.mp3"),
                                      addSong("three.mp3")};
    // One song is reached through this link below, yet its entry must hold the canonical path,
    // since expectedEntriesOf compares with canonical().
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
    // Rows are read back as text, so a number and its text form would look alike; typeof tells
    // them apart. DISTINCT gives the single row "integer" only when no year was stored in another
    // form.
    EXPECT_EQ(sqliteRows(store(), "SELECT DISTINCT typeof(value) FROM entries"
                                  " JOIN indices ON indices.id = index_id"
                                  " WHERE name = 'Audio:Year'"),
              (rows{{"integer"}}));
}

TEST_F(IndicesTest, AttributesWrittenBeforeTheIndexAreNotInIt)
{
    std::string song = addSong("song.mp3");
    ASSERT_EQ(stampel({"-m", "song.mp3"}).err, "");
    // Creating an index does not scan files that are already tagged. Their entries appear when a
    // later tagging run handles them, as the second half shows.
    ASSERT_EQ(stampel({"-i"}).err, "");
    EXPECT_TRUE(entriesOf(song).empty());

    ASSERT_EQ(stampel({"-m", "-f", "song.mp3"}).err, "");
    EXPECT_EQ(entriesOf(song), expectedEntriesOf(song));
    // Guards the comparison above, which would also hold if both sides were empty.
    EXPECT_FALSE(entriesOf(song).empty());
}

TEST_F(IndicesTest, IndicesGoToTheCurrentFoldersVolumeOnly)
{
    struct stat shm, tree;
    // The test needs two file systems with different device numbers and is skipped where /dev/shm
    // cannot provide the second.
    if (stat("/dev/shm", &shm) != 0 || stat(fDir.path().c_str(), &tree) != 0
        || shm.st_dev == tree.st_dev)
        GTEST_SKIP() << "no second volume at /dev/shm";
    // A writable array, because mkdtemp replaces the X characters in place.
    char folder[] = "/dev/shm/stampel-indices-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    std::string song = addSong("song.mp3");

    // The working folder is on one volume and the song, given by its full path, is on the other.
    // The indices go to the first, so the song gets its attributes but no entries.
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
    // Only -i makes an index store. Without it, tagging must not even create the data home.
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
        // A fresh data home each round makes both runs compete to create the stores, not just to
        // write to them.
        std::string home = fDir.file("data-" + std::to_string(round));
        ToolResult first, second;
        std::thread other([&] { first = stampel({"-s", "-i", "-m", "-f", "-r", "songs"}, home); });
        second = stampel({"-s", "-i", "-m", "-f", "-r", "songs"}, home);
        // Joined before `first` is read, since the other thread assigns it.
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
        // The extensions must be in the order of the tool's own list and appear once each,
        // although both runs may have tried to add them.
        EXPECT_EQ(sqliteRows(mime, "SELECT group_concat(extension) FROM"
                                   " (SELECT extension FROM extensions ORDER BY position)"),
                  (rows{{"mp3,MP3,mp2,MP2,Mp3,Mp2"}}));
        // The registration table has eleven descriptions, and the frame rate's is left out without
        // -F.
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
    // An undisturbed run in its own data home, timed to place the kills below.
    ASSERT_EQ(stampel(args, fDir.file("data-whole")).err, "");
    auto whole = std::chrono::steady_clock::now() - start;
    // Kills spread over the whole run: in the middle of the setup, of
    // the walk, and of writing a group of records.
    const int rounds = 12;
    for (int round = 0; round < rounds; round++) {
        std::string home = fDir.file("data-" + std::to_string(round));
        RunningTool tool(STAMPEL_BINARY, args, fDir.path(), {{"XDG_DATA_HOME", home}});
        // Round 0 kills at once and round 11 at eleven twelfths of the measured time. If the whole
        // run took 1200 ms, the kills would come 100 ms apart.
        std::this_thread::sleep_for(whole * round / rounds);
        tool.Signal(SIGKILL);
        tool.Wait();

        for (const char* name : {"/stampel/mime.sqlite", "/stampel/index.sqlite"}) {
            struct stat info;
            // A kill may come before a store exists or while it is still empty. There is nothing
            // to check then, and the next run has to build it.
            if (stat((home + name).c_str(), &info) == 0 && info.st_size > 0) {
                EXPECT_EQ(sqliteRows(home + name, "PRAGMA integrity_check"), (rows{{"ok"}}))
                    << round << name;
            }
        }
        // The same command on the same data home must finish what the killed run began, without a
        // message and without manual repair.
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

TEST_F(IndicesTest, EachStoreFailureIsReportedOnceAfterTheLastPath)
{
    std::vector<std::string> songs = {addSong("a.mp3"), addSong("b.mp3")};
    struct store_failure {
        const char* label;
        std::string reason;
        std::function<ToolResult(const std::string& home)> run;
    };
    const std::vector<std::string> args = {"-m", "-f", "a.mp3", "missing.mp3", "b.mp3"};
    // Filled in by noRoomForStore when the full disk case runs. That case leaves its own reason
    // empty, and the loop picks this one up after the run.
    std::string fullReason;
    std::vector<store_failure> failures = {
        {"newer schema", strerror(ENOTSUP), [&](const std::string& home) {
            // Marks the store with a schema number that the tool must refuse with ENOTSUP.
            sqliteRows(home + "/stampel/index.sqlite", "PRAGMA user_version = 99");
            return stampel(args, home);
        }},
        {"full disk", "", [&](const std::string& home) {
            return runTool(STAMPEL_BINARY, args, fDir.path(), {{"XDG_DATA_HOME", home}},
                           noRoomForStore(home + "/stampel/index.sqlite", &fullReason));
        }},
        // Held by another process for longer than the busy timeout.
        {"locked", strerror(EBUSY), [&](const std::string& home) {
            // The lock lasts until the lambda returns, so it is held for the whole run of the
            // tool.
            DatabaseWriteLock lock(home + "/stampel/index.sqlite");
            EXPECT_TRUE(lock.Held());
            return stampel(args, home);
        }},
    };
    for (store_failure& failure : failures) {
        std::string home = fDir.file(std::string("home-") + failure.label);
        // The store must exist before it is made to fail, because tagging without a store records
        // nothing and would report nothing.
        ASSERT_EQ(stampel({"-i"}, home).err, "");
        ToolResult result = failure.run(home);
        std::string reason = failure.reason.empty() ? fullReason : failure.reason;
        EXPECT_EQ(result.status, 0) << failure.label;
        // Two songs fail to reach the index, but the reason appears once, and after the line for
        // the missing path although that path stands between them.
        EXPECT_EQ(result.err, "could not find 'missing.mp3'.\n"
                              "could not update the attribute index: " + reason + "\n")
            << failure.label;
        for (const std::string& song : songs)
            EXPECT_TRUE(rawGetXattr(song, "user.haiku.Audio:Year").has_value()) << failure.label;
    }
}

// "stampel -r -v songs | head -1", and an interrupt or a termination:
// the run ends between two files as the signal ends it, and every file
// it tagged has its entries; with --jobs, the files in flight are
// finished first.
TEST_F(IndicesTest, AStopSignalEndsTheRunWithTheEntriesOfEveryFileTagged)
{
    for (const char* jobs : {"1", "8"}) {
        for (int signal : {SIGPIPE, SIGINT, SIGTERM}) {
            std::string label = std::to_string(signal) + "-" + jobs;
            std::string name = "songs-" + label;
            // Enough files that the run is still busy when the signal arrives. A run that finished
            // first would exit normally and fail the status check.
            std::vector<std::string> songs = addSongs(name, 3000);
            std::string home = fDir.file("home-" + label);
            ASSERT_EQ(stampel({"-i"}, home).err, "");

            RunningTool tool(STAMPEL_BINARY, {"--jobs", jobs, "-r", "-v", "-m", name},
                             fDir.path(), {{"XDG_DATA_HOME", home}});
            // Waiting for a first line of output makes sure the run is under way before it is
            // stopped.
            ASSERT_FALSE(tool.ReadLine().empty()) << label;
            // Closing the reading end makes the tool's next write to its output raise SIGPIPE, as
            // head does when it exits.
            if (signal == SIGPIPE)
                tool.CloseOutput();
            else
                tool.Signal(signal);
            int status = tool.Wait();
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal)
                << label << " " << status;
            EXPECT_EQ(tool.Err(), "") << label;
            // Songs the run never reached have no attributes, so they are expected to have no
            // entries. One check therefore covers both the tagged and the untagged files.
            expectIndexEqualToFiles(songs, home);
        }
    }
}

TEST_F(IndicesTest, AfterAnyInterruptionACompleteRunLeavesTheIndexEqualToTheFiles)
{
    std::vector<std::string> songs = addSongs("songs", 600);
    const std::vector<std::string> args = {"-m", "-f", "-r", "songs"};
    ASSERT_EQ(stampel({"-i"}).err, "");
    auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(stampel(args).err, "");
    auto whole = std::chrono::steady_clock::now() - start;
    for (int round = 1; round <= 4; round++) {
        RunningTool tool(STAMPEL_BINARY, args, fDir.path(), {{"XDG_DATA_HOME", dataHome()}});
        // The kills fall at one to four fifths of the measured time, leaving out the very start
        // and the very end.
        std::this_thread::sleep_for(whole * round / 5);
        tool.Signal(SIGKILL);
        tool.Wait();
        // What the killed run wrote last is on the files, not in the index;
        // and entries go missing or go wrong in other ways, too.
        sqliteRows(store(), "DELETE FROM entries WHERE inode % 7 = " + std::to_string(round));
        // Together with the deletion above, this leaves both missing and wrong entries. The
        // remainder compared there changes with the round, so a different group of inodes loses
        // its entries each time.
        sqliteRows(store(), "UPDATE entries SET value = 'wrong' WHERE inode % 11 = 0");
        // Runs without -f, unlike the killed run, so the index must be put right for songs that
        // already carry their attributes.
        ToolResult next = stampel({"-m", "-r", "songs"});
        EXPECT_EQ(next.err, "") << round;
        expectIndexEqualToFiles(songs, dataHome());
    }
}

TEST_F(IndicesTest, ARemovalRacingATaggingRunLeavesNoEntryThatAFileContradicts)
{
    std::vector<std::string> songs = addSongs("songs", 40);
    ASSERT_EQ(stampel({"-i"}).err, "");
    std::vector<std::string> removeArgs = {"remove", "Audio:Artist"};
    removeArgs.insert(removeArgs.end(), songs.begin(), songs.end());
    for (int round = 0; round < 8; round++) {
        // The result is not kept: the order in which tagging and removal reach a song is open, and
        // the test judges only the final state.
        std::thread tagging([&] { stampel({"-m", "-f", "-r", "songs"}); });
        for (int removal = 0; removal < 3; removal++) {
            runTool(STAMPEL_ATTR_BINARY, removeArgs, fDir.path(),
                    {{"XDG_DATA_HOME", dataHome()}});
        }
        // Both sides must be finished before the check, which reads the store and the files one
        // after the other and would see changes in between.
        tagging.join();
        // Either outcome is accepted for each song: the artist on the file with its entry, or
        // neither. An entry without its attribute, or an attribute without its entry, fails.
        expectIndexEqualToFiles(songs, dataHome());
    }
}
