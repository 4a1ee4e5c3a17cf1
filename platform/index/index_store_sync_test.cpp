// What sync asks of the store: the files of one folder, and the stamps of
// files found unchanged, which stand only beside their records as they
// were; and the step that brings a store of the release before to them.
#include <algorithm>
#include <cerrno>
#include <functional>
#include <iterator>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <gtest/gtest.h>

#include "platform/index/index_store.h"
#include "platform/index/older_schema_fixture.h"
#include "testing/sqlite_rows.h"
#include "testing/temp_dir.h"

namespace {

const volume_key kVolume{7, "/music"};

class StoreSyncTest : public testing::Test {
protected:
    StoreSyncTest()
        : fDir("store-sync")
    {
        EXPECT_EQ(fStore.Open(Path(), true), B_OK);
        EXPECT_EQ(fStore.CreateIndex(kVolume, "Audio:Title", B_STRING_TYPE), B_OK);
    }

    std::string Path() const { return fDir.file("index.sqlite"); }

    // Records of `files` (inode, path) on kVolume, as the writer leaves them.
    void Record(const std::vector<indexed_file>& files)
    {
        for (const indexed_file& file : files) {
            EXPECT_EQ(sqliteRows(Path(), "INSERT INTO files VALUES (1, "
                                             + std::to_string(file.inode) + ", '" + file.path
                                             + "')"),
                      std::vector<sqlite_row>{});
        }
    }

    // The stamped inodes with their times, in inode order, each path
    // among `paths` named by its hash.
    std::vector<std::string> Stamped(const std::vector<std::string>& paths)
    {
        std::unordered_map<uint64_t, file_stamp> stamps;
        EXPECT_EQ(fStore.LoadStamps(kVolume, &stamps), B_OK);
        std::vector<std::string> shown;
        for (const auto& [inode, stamp] : stamps) {
            std::string path = "(another path)";
            for (const std::string& candidate : paths) {
                if (storedPathHash(candidate) == stamp.pathHash)
                    path = candidate;
            }
            shown.push_back(std::to_string(inode) + " " + path + " "
                            + std::to_string(stamp.changedNanoseconds)
                            + (stamp.kept ? " kept" : ""));
        }
        std::sort(shown.begin(), shown.end());
        return shown;
    }

    TempDir fDir;
    IndexStore fStore;
};

}  // namespace

// A stamp vouches that a file's record holds what the file held at its
// ctime: whatever changes the record, or what the volume indexes, drops it.
TEST(StoreStamps, AStampIsDroppedWithWhatItVouchedFor)
{
    struct change {
        const char* what;
        std::function<void(IndexStore*, const std::string& path)> make;
        bool wholeVolume;  // the other file's stamp goes too
    };
    const change changes[] = {
        {"the record forgotten", [](IndexStore* store, const std::string&) {
            EXPECT_EQ(store->ForgetFiles(kVolume, {{11, "/music/a"}}), B_OK);
        }, false},
        {"the record at another path", [](IndexStore*, const std::string& path) {
            sqliteRows(path, "UPDATE files SET path = '/music/moved' WHERE inode = 11");
        }, false},
        {"a new index on the volume", [](IndexStore* store, const std::string&) {
            EXPECT_EQ(store->CreateIndex(kVolume, "Audio:Year", B_INT32_TYPE), B_OK);
        }, true},
        {"the volume's stamps dropped", [](IndexStore* store, const std::string&) {
            EXPECT_EQ(store->DropStamps(kVolume), B_OK);
        }, true},
    };
    for (const change& change : changes) {
        TempDir dir("stamps");
        IndexStore store;
        std::string path = dir.file("index.sqlite");
        ASSERT_EQ(store.Open(path, true), B_OK);
        ASSERT_EQ(store.CreateIndex(kVolume, "Audio:Title", B_STRING_TYPE), B_OK);
        sqliteRows(path, "INSERT INTO files VALUES (1, 11, '/music/a'), (1, 12, '/music/b')");
        ASSERT_EQ(store.KeepStamps(kVolume, {{11, {100, false, storedPathHash("/music/a")}},
                                              {12, {200, true, storedPathHash("/music/b")}}}, {}),
                  B_OK);
        change.make(&store, path);
        std::unordered_map<uint64_t, file_stamp> stamps;
        ASSERT_EQ(store.LoadStamps(kVolume, &stamps), B_OK);
        EXPECT_EQ(stamps.count(11), 0u) << change.what;
        EXPECT_EQ(stamps.count(12), change.wholeVolume ? 0u : 1u) << change.what;
    }
}

TEST_F(StoreSyncTest, StampsAreKeptForRecordedFilesAndReplacedOrDroppedByTheNext)
{
    Record({{11, "/music/a"}, {12, "/music/b"}, {14, "/music/d"}});
    // None without the record, or with the record at another path; an
    // index elsewhere, and the same record written again, leave them.
    ASSERT_EQ(fStore.KeepStamps(kVolume, {{11, {100, false, storedPathHash("/music/a")}},
                                          {12, {200, true, storedPathHash("/music/b")}},
                                          {13, {300, false, storedPathHash("/music/c")}},
                                          {14, {400, false, storedPathHash("/music/moved")}}}, {}),
              B_OK);
    ASSERT_EQ(fStore.CreateIndex(volume_key{kVolume.device, "/elsewhere"}, "Audio:Title",
                                 B_STRING_TYPE),
              B_OK);
    sqliteRows(Path(), "INSERT INTO files VALUES (1, 12, '/music/b') ON CONFLICT DO UPDATE"
                       " SET path = excluded.path");
    const std::vector<std::string> paths = {"/music/a", "/music/b"};
    EXPECT_EQ(Stamped(paths),
              (std::vector<std::string>{"11 /music/a 100", "12 /music/b 200 kept"}));

    ASSERT_EQ(fStore.KeepStamps(kVolume, {{11, {150, true, storedPathHash("/music/a")}}}, {12}),
              B_OK);
    EXPECT_EQ(Stamped(paths), std::vector<std::string>{"11 /music/a 150 kept"});
    std::unordered_map<uint64_t, file_stamp> elsewhere;
    ASSERT_EQ(fStore.LoadStamps(volume_key{kVolume.device, "/elsewhere"}, &elsewhere), B_OK);
    EXPECT_TRUE(elsewhere.empty());
}

TEST_F(StoreSyncTest, TheFilesBelowAFolderAreItsOwnAndNoSiblingsThatStartAsItDoes)
{
    Record({{1, "/music"}, {2, "/music/a"}, {3, "/music/sub/b"}, {4, "/music-2/c"},
            {5, "/music.old"}, {6, "/musicx"}, {7, "/other"}, {8, "/music/\xC3\xA9"}});
    auto below = [&](const std::string& folder, std::unordered_set<uint64_t> left = {}) {
        std::vector<indexed_file> files;
        EXPECT_EQ(fStore.ListFilesBelow(kVolume, folder, left, &files), B_OK);
        std::vector<uint64_t> inodes;
        for (const indexed_file& file : files)
            inodes.push_back(file.inode);
        std::sort(inodes.begin(), inodes.end());
        return inodes;
    };
    EXPECT_EQ(below("/music"), (std::vector<uint64_t>{1, 2, 3, 8}));
    EXPECT_EQ(below("/music/"), (std::vector<uint64_t>{2, 3, 8}));
    EXPECT_EQ(below("/music/sub"), std::vector<uint64_t>{3});
    EXPECT_EQ(below("/"), (std::vector<uint64_t>{1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(below("/none"), std::vector<uint64_t>{});
    EXPECT_EQ(below("/music", {2, 4, 8}), (std::vector<uint64_t>{1, 3}));
}

// The store as the release before made it (its schema's third version),
// migrated in place: its records stay, stamps can be kept beside them, and
// that release then refuses the store.
TEST_F(StoreSyncTest, AStoreOfTheThirdSchemaGetsStampsAndTheOlderReleaseRefusesIt)
{
    std::string path = fDir.file("third.sqlite");
    writeFile(path, "");
    {
        SqliteDatabase database;
        ASSERT_EQ(database.OpenAsIs(path), B_OK);
        std::vector<std::string> statements = olderSchemaStatements(3);
        for (const char* sql : {"INSERT INTO volumes VALUES (1, 7, '/music')",
                                "INSERT INTO indices VALUES (1, 1, 'Audio:Title', 1129534546)",
                                "INSERT INTO files VALUES (1, 11, '/music/a'), (1, 12, '/music/b')",
                                "INSERT INTO entries VALUES (1, 11, 'A', NULL), (1, 12, 'B', NULL)"})
            statements.push_back(sql);
        for (const std::string& sql : statements)
            ASSERT_EQ(SqliteStatement(database, sql.c_str()).Run(), B_OK) << sql;
    }
    {
        IndexStore store;
        ASSERT_EQ(store.Open(path, false), B_OK);
        EXPECT_EQ(sqliteRows(path, "PRAGMA user_version"),
                  std::vector<sqlite_row>{{std::to_string(indexStoreSchemaVersion())}});
        ASSERT_EQ(store.KeepStamps(kVolume, {{11, {100, false, storedPathHash("/music/a")}},
                                              {12, {200, false, storedPathHash("/music/b")}}}, {}),
                  B_OK);
        ASSERT_EQ(store.ForgetFiles(kVolume, {{12, "/music/b"}}), B_OK);
        std::unordered_map<uint64_t, file_stamp> stamps;
        ASSERT_EQ(store.LoadStamps(kVolume, &stamps), B_OK);
        ASSERT_EQ(stamps.size(), 1u);
        EXPECT_EQ(stamps[11].pathHash, storedPathHash("/music/a"));
        std::vector<indexed_file> files;
        ASSERT_EQ(store.ListFilesBelow(kVolume, "/music", {}, &files), B_OK);
        EXPECT_EQ(files.size(), 1u);
    }
    SqliteDatabase older;
    const char* const olderSchema[] = {"PRAGMA user_version = 1", "PRAGMA user_version = 2",
                                       "PRAGMA user_version = 3"};
    EXPECT_EQ(older.Open(path, olderSchema), statusFromErrno(ENOTSUP));
}

// A query or a sync that found a file gone at its recorded path forgets it
// a moment later; a watch may have recorded the file at its new path in
// between, and that record, with its entries, stays.
TEST_F(StoreSyncTest, AFileIsForgottenOnlyWhileItsRecordIsAtThePathFoundGone)
{
    Record({{11, "/music/a"}, {12, "/music/b"}});
    sqliteRows(Path(), "INSERT INTO entries VALUES (1, 11, 'A', NULL), (1, 12, 'B', NULL)");
    sqliteRows(Path(), "UPDATE files SET path = '/music/moved' WHERE inode = 11");
    ASSERT_EQ(fStore.ForgetFiles(kVolume, {{11, "/music/a"}, {12, "/music/b"}}), B_OK);
    EXPECT_EQ(sqliteRows(Path(), "SELECT inode, path FROM files"),
              (std::vector<sqlite_row>{{"11", "/music/moved"}}));
    EXPECT_EQ(sqliteRows(Path(), "SELECT inode, value FROM entries"),
              (std::vector<sqlite_row>{{"11", "A"}}));
}
