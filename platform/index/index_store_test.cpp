// The index store: indices per volume and name, and the records that
// values and absences leave in it, checked against the file when they are
// written, read back from the SQLite file.
#include "platform/index/index_store.h"

#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <thread>

#include <gtest/gtest.h>

#include "platform/index/older_schema_fixture.h"
#include "platform/query/parser.h"
#include "platform/storage/node.h"
#include "testing/raw_xattr.h"
#include "testing/sqlite_rows.h"
#include "testing/temp_dir.h"

namespace {

// Every test in this binary that writes an attribute passes the index
// hook, which looks for a store in the data home: never the real one.
const bool kDataHomeInTestTree = [] {
    static TempDir home("data-home");
    setenv("XDG_DATA_HOME", home.path().c_str(), 1);
    return true;
}();

// PRAGMA user_version's answer for a store of this release.
std::vector<sqlite_row> currentVersion()
{
    return {{std::to_string(indexStoreSchemaVersion())}};
}

std::string canonical(const std::string& path)
{
    char buffer[PATH_MAX];
    return realpath(path.c_str(), buffer) != nullptr ? buffer : "";
}

class IndexStoreTest : public testing::Test {
protected:
    IndexStoreTest()
        : fDir("index-store")
    {
        makeDirectories(fDir.file("real"));
        symlink("real", fDir.file("link").c_str());
        writeFile(fDir.file("real/song.mp3"), "");
        struct stat info;
        stat(fDir.path().c_str(), &info);
        findVolume(canonical(fDir.path()), info.st_dev, &fVolume);
        EXPECT_EQ(fStore.Open(storePath(), true), B_OK);
    }

    std::string storePath() const { return fDir.file("data/stampel/index.sqlite"); }

    std::vector<sqlite_row> entries()
    {
        return sqliteRows(storePath(),
            "SELECT indices.name, entries.inode, files.path, entries.value,"
            " typeof(entries.value) FROM entries JOIN indices ON indices.id = entries.index_id"
            " JOIN files ON files.volume = indices.volume AND files.inode = entries.inode"
            " ORDER BY indices.id");
    }

    std::string songInode()
    {
        struct stat info;
        stat(fDir.file("real/song.mp3").c_str(), &info);
        return std::to_string(info.st_ino);
    }

    // The song as a node made from a path through the linked folder, with
    // its node handle opened afresh (the store keeps a weak reference).
    node_identity song()
    {
        BEntry entry(fSongPath.c_str());
        entry.GetNodeHandle(&fSongHandle);
        return node_identity{fSongPath, fSongHandle};
    }

    // Gives the song attribute `name` holding `value` and notes it as a
    // node would; the handle is let go, as after a file is done.
    void write(IndexStore* store, const char* name, uint32_t type, const std::string& data)
    {
        rawSetXattr(fSongPath, std::string("user.haiku.") + name, typedValue(type, data));
        store->NoteValue(song(), name, type, data.data(), data.size());
        fSongHandle.reset();
    }

    void writeText(const char* name, const std::string& text, IndexStore* store = nullptr)
    {
        write(store != nullptr ? store : &fStore, name, B_STRING_TYPE,
              text + std::string(1, '\0'));
    }

    void writeNumber(const char* name, int32_t number)
    {
        write(&fStore, name, B_INT32_TYPE, std::string(reinterpret_cast<char*>(&number), 4));
    }

    // Another process's commit: the next flush of fStore then checks its
    // records against the files, since that process may have changed them.
    void anotherWriterCommits()
    {
        static int count = 0;
        IndexStore other;
        ASSERT_EQ(other.Open(storePath(), false), B_OK);
        std::string name = "Other:" + std::to_string(count++);
        ASSERT_EQ(other.CreateIndex(volume_key{fVolume.device, "/elsewhere"}, name.c_str(),
                                    B_STRING_TYPE), B_OK);
    }

    TempDir fDir;
    std::string fSongPath = fDir.file("link/song.mp3");
    std::shared_ptr<NodeHandle> fSongHandle;
    volume_key fVolume;
    IndexStore fStore;
};

}  // namespace

TEST_F(IndexStoreTest, AnIndexIsMadeOncePerVolumeAndName)
{
    EXPECT_EQ(fStore.CreateIndex(fVolume, "Audio:Title", B_STRING_TYPE), B_OK);
    EXPECT_EQ(fStore.CreateIndex(fVolume, "Audio:Year", B_INT32_TYPE), B_OK);
    EXPECT_EQ(fStore.CreateIndex(fVolume, "Audio:Title", B_STRING_TYPE), B_FILE_EXISTS);
    EXPECT_EQ(fStore.CreateIndex(fVolume, "Audio:Title", B_INT32_TYPE), B_FILE_EXISTS);
    volume_key elsewhere{fVolume.device, "/elsewhere"};
    EXPECT_EQ(fStore.CreateIndex(elsewhere, "Audio:Title", B_STRING_TYPE), B_OK);

    std::vector<index_summary> indices;
    ASSERT_EQ(fStore.ListIndices(fVolume, {}, &indices), B_OK);
    ASSERT_EQ(indices.size(), 2u);
    EXPECT_EQ(indices[0].name, "Audio:Title");
    EXPECT_EQ(indices[0].type, B_STRING_TYPE);
    EXPECT_EQ(indices[1].name, "Audio:Year");
    EXPECT_EQ(indices[1].type, B_INT32_TYPE);
    EXPECT_EQ(indices[1].entryCount, 0);
}

TEST_F(IndexStoreTest, IndicesOfOtherTypesOrNamesAreRefused)
{
    EXPECT_EQ(fStore.CreateIndex(fVolume, "Audio:Length", 0x444F5542), statusFromErrno(EINVAL));
    EXPECT_EQ(fStore.CreateIndex(fVolume, "", B_STRING_TYPE), statusFromErrno(EINVAL));
    EXPECT_EQ(fStore.CreateIndex(fVolume, nullptr, B_STRING_TYPE), statusFromErrno(EINVAL));
    std::string longName(B_ATTR_NAME_LENGTH, 'n');
    EXPECT_EQ(fStore.CreateIndex(fVolume, longName.c_str(), B_STRING_TYPE),
              statusFromErrno(EINVAL));
    EXPECT_EQ(sqliteRows(storePath(), "SELECT count(*) FROM indices"),
              (std::vector<sqlite_row>{{"0"}}));
}

TEST_F(IndexStoreTest, WritesRecordInodeCanonicalPathAndTypedValue)
{
    fStore.CreateIndex(fVolume, "Audio:Title", B_STRING_TYPE);
    fStore.CreateIndex(fVolume, "Audio:Year", B_INT32_TYPE);
    writeText("Audio:Title", "Song'); DROP TABLE entries; --");
    writeNumber("Audio:Year", -1999);
    ASSERT_EQ(fStore.Flush(), B_OK);

    std::string path = canonical(fDir.file("real")) + "/song.mp3";
    EXPECT_EQ(entries(), (std::vector<sqlite_row>{
        {"Audio:Title", songInode(), path, "Song'); DROP TABLE entries; --", "text"},
        {"Audio:Year", songInode(), path, "-1999", "integer"},
    }));
}

TEST_F(IndexStoreTest, AnEntryFollowsTheAttributeItIndexes)
{
    fStore.CreateIndex(fVolume, "Audio:Title", B_STRING_TYPE);
    fStore.CreateIndex(fVolume, "Audio:Year", B_INT32_TYPE);
    std::string path = canonical(fDir.file("real")) + "/song.mp3";

    writeText("Audio:Title", "First");
    writeText("Audio:Title", "Second");
    writeNumber("Audio:Year", 2001);
    fStore.Flush();
    EXPECT_EQ(entries(), (std::vector<sqlite_row>{
        {"Audio:Title", songInode(), path, "Second", "text"},
        {"Audio:Year", songInode(), path, "2001", "integer"},
    }));

    // Another type, a number of another size, a removal: no value left.
    writeNumber("Audio:Title", 7);
    write(&fStore, "Audio:Year", B_INT32_TYPE, std::string(2, '\5'));
    fStore.Flush();
    EXPECT_TRUE(entries().empty());

    writeText("Audio:Title", "Third");
    removexattr(fSongPath.c_str(), "user.haiku.Audio:Title");
    fStore.NoteAbsence(song(), "Audio:Title");
    fStore.Flush();
    EXPECT_TRUE(entries().empty());
}

TEST_F(IndexStoreTest, OnlyNamesIndexedOnTheFilesVolumeAreRecorded)
{
    fStore.CreateIndex(fVolume, "Audio:Title", B_STRING_TYPE);
    fStore.CreateIndex(volume_key{fVolume.device, "/elsewhere"}, "Audio:Genre", B_STRING_TYPE);
    writeText("Audio:Album", "Not indexed");
    writeText("Audio:Genre", "Indexed elsewhere");
    fStore.Flush();
    EXPECT_TRUE(entries().empty());
}

TEST_F(IndexStoreTest, RecordsReachTheFileByTheLatestWhenTheStoreCloses)
{
    fStore.CreateIndex(fVolume, "Audio:Title", B_STRING_TYPE);
    writeText("Audio:Title", "Waiting");
    EXPECT_TRUE(entries().empty());

    std::vector<index_summary> indices;
    ASSERT_EQ(fStore.ListIndices(fVolume, {}, &indices), B_OK);
    ASSERT_EQ(indices.size(), 1u);
    EXPECT_EQ(indices[0].entryCount, 1);

    {
        IndexStore process;
        ASSERT_EQ(process.Open(storePath(), false), B_OK);
        writeText("Audio:Title", "Last", &process);
        EXPECT_EQ(entries()[0][3], "Waiting");
    }
    EXPECT_EQ(entries().size(), 1u);
    EXPECT_EQ(entries()[0][3], "Last");
}

TEST_F(IndexStoreTest, OpeningWithoutCreateNeedsAStore)
{
    IndexStore other;
    EXPECT_NE(other.Open(fDir.file("none/index.sqlite"), false), B_OK);
    EXPECT_FALSE(other.IsOpen());
    struct stat info;
    EXPECT_NE(stat(fDir.file("none").c_str(), &info), 0);
}

TEST_F(IndexStoreTest, AFlushStoresWhatTheFileHoldsThen)
{
    fStore.CreateIndex(fVolume, "Audio:Title", B_STRING_TYPE);
    fStore.CreateIndex(fVolume, "Audio:Artist", B_STRING_TYPE);
    writeText("Audio:Title", "First");
    ASSERT_EQ(fStore.Flush(), B_OK);
    writeText("Audio:Title", "Noted");
    writeText("Audio:Artist", "Noted");
    // Another writer, between the note and the flush.
    rawSetXattr(fSongPath, "user.haiku.Audio:Title", stringValue("Changed since"));
    removexattr(fSongPath.c_str(), "user.haiku.Audio:Artist");
    anotherWriterCommits();
    ASSERT_EQ(fStore.Flush(), B_OK);

    std::string path = canonical(fDir.file("real")) + "/song.mp3";
    EXPECT_EQ(entries(), (std::vector<sqlite_row>{
        {"Audio:Title", songInode(), path, "Changed since", "text"},
    }));
}

TEST_F(IndexStoreTest, AFileGoneOrReplacedBeforeTheFlushLosesTheEntriesNotedForIt)
{
    fStore.CreateIndex(fVolume, "Audio:Title", B_STRING_TYPE);
    const std::string replacement = fDir.file("real/replacement");
    const std::function<void()> changes[] = {
        [&] { unlink(fSongPath.c_str()); },
        [&] {
            writeFile(replacement, "");
            rawSetXattr(replacement, "user.haiku.Audio:Title", stringValue("Other"));
            rename(replacement.c_str(), fSongPath.c_str());
        },
    };
    for (const std::function<void()>& change : changes) {
        writeFile(fSongPath, "");
        writeText("Audio:Title", "Recorded");
        ASSERT_EQ(fStore.Flush(), B_OK);
        ASSERT_EQ(entries().size(), 1u);

        writeText("Audio:Title", "Noted");
        change();
        anotherWriterCommits();
        ASSERT_EQ(fStore.Flush(), B_OK);
        EXPECT_TRUE(entries().empty());
    }
}

TEST_F(IndexStoreTest, ANodeStillHeldIsCheckedThroughItsDescriptor)
{
    fStore.CreateIndex(fVolume, "Audio:Title", B_STRING_TYPE);
    writeText("Audio:Title", "First");
    ASSERT_EQ(fStore.Flush(), B_OK);
    std::string inode = songInode();
    rawSetXattr(fSongPath, "user.haiku.Audio:Title", stringValue("Held"));
    fStore.NoteValue(song(), "Audio:Title", B_STRING_TYPE, "Noted", 6);
    // The held node is renamed away and another file takes its name.
    ASSERT_EQ(rename(fDir.file("real/song.mp3").c_str(), fDir.file("real/moved").c_str()), 0);
    writeFile(fDir.file("real/song.mp3"), "");
    anotherWriterCommits();
    ASSERT_EQ(fStore.Flush(), B_OK);

    std::string path = canonical(fDir.file("real")) + "/song.mp3";
    EXPECT_EQ(entries(), (std::vector<sqlite_row>{{"Audio:Title", inode, path, "Held", "text"}}));
}

// The other writer's group erases nothing (this store has not written
// the title yet) and leaves the file's row as it was: it must be seen all
// the same.
TEST_F(IndexStoreTest, AGroupThatChangesNoEntryIsSeenByTheOtherWriters)
{
    fStore.CreateIndex(fVolume, "Audio:Title", B_STRING_TYPE);
    fStore.CreateIndex(fVolume, "Audio:Artist", B_STRING_TYPE);
    writeText("Audio:Artist", "Band");
    ASSERT_EQ(fStore.Flush(), B_OK);
    writeText("Audio:Title", "Noted");
    {
        IndexStore other;
        ASSERT_EQ(other.Open(storePath(), false), B_OK);
        removexattr(fSongPath.c_str(), "user.haiku.Audio:Title");
        other.NoteAbsence(song(), "Audio:Title");
        fSongHandle.reset();
        ASSERT_EQ(other.Flush(), B_OK);
    }
    ASSERT_EQ(fStore.Flush(), B_OK);
    std::string path = canonical(fDir.file("real")) + "/song.mp3";
    EXPECT_EQ(entries(), (std::vector<sqlite_row>{{"Audio:Artist", songInode(), path, "Band", "text"}}));
}

TEST_F(IndexStoreTest, AStoreOfTheFirstSchemaIsBroughtToTheCurrentOne)
{
    fStore.CreateIndex(fVolume, "Audio:Title", B_STRING_TYPE);
    writeText("Audio:Title", "Kept");
    ASSERT_EQ(fStore.Flush(), B_OK);
    for (const char* sql : {"DROP TRIGGER stamps_of_forgotten_files",
                            "DROP TRIGGER stamps_of_moved_files", "DROP TRIGGER stamps_of_new_indices",
                            "DROP TABLE stamps", "DROP INDEX files_by_path",
                            "DROP TABLE flushes", "DROP INDEX entries_by_folded",
                            "ALTER TABLE entries DROP COLUMN folded", "PRAGMA user_version = 1"})
        ASSERT_EQ(sqliteRows(storePath(), sql), std::vector<sqlite_row>{}) << sql;

    IndexStore reopened;
    ASSERT_EQ(reopened.Open(storePath(), false), B_OK);
    EXPECT_EQ(sqliteRows(storePath(), "PRAGMA user_version"), currentVersion());
    EXPECT_EQ(sqliteRows(storePath(), "SELECT count FROM flushes"),
              (std::vector<sqlite_row>{{"0"}}));
    EXPECT_EQ(entries().size(), 1u);
}

// The store as the release before it made it (its schema's second
// version), with a few entries.
void makeStoreOfTheSecondSchema(const std::string& path, const volume_key& volume)
{
    writeFile(path, "");
    SqliteDatabase database;
    ASSERT_EQ(database.OpenAsIs(path), B_OK);
    for (const std::string& sql : olderSchemaStatements(2))
        ASSERT_EQ(SqliteStatement(database, sql.c_str()).Run(), B_OK) << sql;
    ASSERT_EQ(SqliteStatement(database, "INSERT INTO volumes VALUES (1, ?1, ?2)")
                  .Bind(1, static_cast<int64_t>(volume.device)).Bind(2, volume.mountPoint).Run(),
              B_OK);
    for (const char* sql : {"INSERT INTO indices VALUES (1, 1, 'Audio:Artist', 1129534546)",
                            "INSERT INTO indices VALUES (2, 1, 'Audio:Year', 1280265799)",
                            "INSERT INTO files VALUES (1, 11, '/a'), (1, 12, '/b'), (1, 13, '/c')",
                            "INSERT INTO entries VALUES (1, 11, 'Bj\xC3\xB6rk'), (1, 12, 'bjork'),"
                            " (1, 13, 'Blur'), (2, 11, 1997)"})
        ASSERT_EQ(SqliteStatement(database, sql).Run(), B_OK) << sql;
}

// Opened by this release, the store gets the folded forms of the texts it
// holds, and answers a query that folds from them; a release that knows
// only the second version then leaves the store alone.
TEST_F(IndexStoreTest, AStoreOfTheSecondSchemaGetsTheFoldedFormsOfItsTexts)
{
    static_assert(B_STRING_TYPE == 1129534546 && B_INT32_TYPE == 1280265799);
    std::string path = fDir.file("second.sqlite");
    makeStoreOfTheSecondSchema(path, fVolume);
    {
        IndexStore store;
        ASSERT_EQ(store.Open(path, false), B_OK);
        EXPECT_EQ(sqliteRows(path, "PRAGMA user_version"), currentVersion());
        EXPECT_EQ(sqliteRows(path, "SELECT index_id, inode, folded FROM entries"
                                   " ORDER BY index_id, inode"),
                  (std::vector<sqlite_row>{{"1", "11", "bjork"}, {"1", "12", "NULL"},
                                           {"1", "13", "blur"}, {"2", "11", "NULL"}}));
        query::node tree;
        query::syntax_error error;
        query::parse_options options;
        options.ignoreCase = true;
        ASSERT_TRUE(query::parseExpression("Audio:Artist == \"BJ\xC3\x96RK\"", &tree, &error,
                                           options));
        std::vector<query::index_scan> scans = query::planQuery(
            query::pushNegations(tree), {{"Audio:Artist", B_STRING_TYPE}});
        ASSERT_EQ(scans.size(), 1u);
        ASSERT_TRUE(scans[0].folded);
        std::vector<indexed_file> files;
        ASSERT_EQ(store.Scan(fVolume, scans[0], [] { return false; }, &files), B_OK);
        ASSERT_EQ(files.size(), 2u);
        EXPECT_EQ(files[0].inode + files[1].inode, 23u);
    }
    SqliteDatabase older;
    const char* const olderSchema[] = {"PRAGMA user_version = 1", "PRAGMA user_version = 2"};
    EXPECT_EQ(older.Open(path, olderSchema), statusFromErrno(ENOTSUP));
    EXPECT_EQ(sqliteRows(path, "PRAGMA user_version"), currentVersion());
}

// The folded form follows the text: kept where it differs from it, NULL
// where the text is its own, and for numbers.
TEST_F(IndexStoreTest, ATextsFoldedFormIsKeptBesideItWhereItDiffers)
{
    fStore.CreateIndex(fVolume, "Audio:Title", B_STRING_TYPE);
    fStore.CreateIndex(fVolume, "Audio:Year", B_INT32_TYPE);
    auto folded = [&] {
        EXPECT_EQ(fStore.Flush(), B_OK);
        return sqliteRows(storePath(), "SELECT folded FROM entries ORDER BY index_id");
    };
    writeText("Audio:Title", "Stra\xC3\x9F" "e");
    writeNumber("Audio:Year", 1999);
    EXPECT_EQ(folded(), (std::vector<sqlite_row>{{"strasse"}, {"NULL"}}));
    writeText("Audio:Title", "strasse");
    EXPECT_EQ(folded(), (std::vector<sqlite_row>{{"NULL"}, {"NULL"}}));
    writeText("Audio:Title", "A\xFF");
    EXPECT_EQ(folded(), (std::vector<sqlite_row>{{"a\xFF"}, {"NULL"}}));
}

// A group is written in key order: of two notes of one attribute of one
// file, the later stands, whatever was noted between them.
TEST_F(IndexStoreTest, OfTwoNotesOfOneAttributeTheLaterStands)
{
    fStore.CreateIndex(fVolume, "Audio:Title", B_STRING_TYPE);
    fStore.CreateIndex(fVolume, "Audio:Year", B_INT32_TYPE);
    // The first note after opening is checked against the file in any
    // case; from the second on, the values noted are stored as they are.
    writeText("Audio:Title", "Zero");
    ASSERT_EQ(fStore.Flush(), B_OK);
    writeText("Audio:Title", "First");
    writeNumber("Audio:Year", 2001);
    writeText("Audio:Title", "Second");
    writeNumber("Audio:Year", 2002);
    ASSERT_EQ(fStore.Flush(), B_OK);
    std::vector<sqlite_row> rows = entries();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0][3], "Second");
    EXPECT_EQ(rows[1][3], "2002");
}

// A group of many files is written in batches of rows: an erasure or a
// second value of a key among them leaves what was noted last, wherever
// the batches end.
TEST_F(IndexStoreTest, OfManyFilesEachEntryIsWhatWasNotedLast)
{
    fStore.CreateIndex(fVolume, "Audio:Title", B_STRING_TYPE);
    writeText("Audio:Title", "Opening");
    ASSERT_EQ(fStore.Flush(), B_OK);
    constexpr int kFiles = 100;
    std::vector<std::string> paths;
    for (int i = 0; i < kFiles; i++) {
        paths.push_back(fDir.file("real/song-" + std::to_string(i) + ".mp3"));
        writeFile(paths.back(), "");
    }
    auto note = [&](int file, const std::optional<std::string>& title) {
        BEntry entry(paths[file].c_str());
        std::shared_ptr<NodeHandle> handle;
        entry.GetNodeHandle(&handle);
        if (!title) {
            fStore.NoteAbsence(node_identity{paths[file], handle}, "Audio:Title");
            return;
        }
        std::string data = *title + std::string(1, '\0');
        fStore.NoteValue(node_identity{paths[file], handle}, "Audio:Title", B_STRING_TYPE,
                         data.data(), data.size());
    };
    for (int i = 0; i < kFiles; i++)
        note(i, "Title " + std::to_string(i));
    for (int i : {5, 31, 32, 63, 64})
        note(i, std::nullopt);
    for (int i : {7, 33, 64})
        note(i, "Later " + std::to_string(i));
    ASSERT_EQ(fStore.Flush(), B_OK);
    std::map<std::string, std::string> expected;
    for (int i = 0; i < kFiles; i++) {
        std::string path = canonical(paths[i]);
        if (i == 7 || i == 33 || i == 64)
            expected[path] = "Later " + std::to_string(i);
        else if (i != 5 && i != 31 && i != 32 && i != 63)
            expected[path] = "Title " + std::to_string(i);
    }
    expected[canonical(fDir.file("real")) + "/song.mp3"] = "Opening";
    std::map<std::string, std::string> stored;
    for (const sqlite_row& row : entries())
        stored[row[2]] = row[3];
    EXPECT_EQ(stored, expected);
}

// Batches whose rows are all new, some new, or none new, in one group:
// each is written whole, values changed and files moved among them.
TEST_F(IndexStoreTest, BatchesOfNewRowsAndRowsThereAlreadyLeaveWhatWasNotedLast)
{
    fStore.CreateIndex(fVolume, "Audio:Title", B_STRING_TYPE);
    writeText("Audio:Title", "Opening");
    ASSERT_EQ(fStore.Flush(), B_OK);
    std::vector<std::string> paths;
    auto note = [&](int file, const std::string& title) {
        BEntry entry(paths[file].c_str());
        std::shared_ptr<NodeHandle> handle;
        entry.GetNodeHandle(&handle);
        std::string data = title + std::string(1, '\0');
        fStore.NoteValue(node_identity{paths[file], handle}, "Audio:Title", B_STRING_TYPE,
                         data.data(), data.size());
    };
    std::map<std::string, std::string> expected;
    expected[canonical(fDir.file("real")) + "/song.mp3"] = "Opening";
    auto stored = [&] {
        std::map<std::string, std::string> rows;
        for (const sqlite_row& row : entries())
            rows[row[2]] = row[3];
        return rows;
    };
    for (int i = 0; i < 64; i++) {
        paths.push_back(fDir.file("real/song-" + std::to_string(i) + ".mp3"));
        writeFile(paths.back(), "");
        note(i, "One " + std::to_string(i));
        expected[canonical(paths[i])] = "One " + std::to_string(i);
    }
    ASSERT_EQ(fStore.Flush(), B_OK);
    EXPECT_EQ(stored(), expected);

    // New files first, then the old ones with every third value changed
    // and two of them moved, then new ones again.
    for (int i = 64; i < 160; i++) {
        paths.push_back(fDir.file("real/song-" + std::to_string(i) + ".mp3"));
        writeFile(paths.back(), "");
    }
    for (int i : {1, 40}) {
        expected.erase(canonical(paths[i]));
        std::string moved = fDir.file("real/moved-" + std::to_string(i) + ".mp3");
        ASSERT_EQ(rename(paths[i].c_str(), moved.c_str()), 0);
        paths[i] = moved;
    }
    std::vector<int> order;
    for (int i = 64; i < 112; i++)
        order.push_back(i);
    for (int i = 0; i < 64; i++)
        order.push_back(i);
    for (int i = 112; i < 160; i++)
        order.push_back(i);
    for (int i : order) {
        std::string title = (i >= 64 || i % 3 == 0 ? "Two " : "One ") + std::to_string(i);
        note(i, title);
        expected[canonical(paths[i])] = title;
    }
    ASSERT_EQ(fStore.Flush(), B_OK);
    EXPECT_EQ(stored(), expected);

    for (int i = 0; i < 160; i++)
        note(i, expected[canonical(paths[i])]);
    ASSERT_EQ(fStore.Flush(), B_OK);
    EXPECT_EQ(stored(), expected);
}

// A group refers to its files' volume and its values' index; when either
// is gone from the store (as no release removes them), the group fails
// and leaves nothing that refers to it.
TEST_F(IndexStoreTest, AGroupWhoseIndexOrVolumeIsGoneStoresNothing)
{
    for (const char* removal : {"DELETE FROM indices", "DELETE FROM volumes"}) {
        IndexStore store;
        std::string path = fDir.file(std::string("gone/") + removal + "/index.sqlite");
        ASSERT_EQ(store.Open(path, true), B_OK) << removal;
        ASSERT_EQ(store.CreateIndex(fVolume, "Audio:Title", B_STRING_TYPE), B_OK) << removal;
        sqliteRows(path, removal);
        writeText("Audio:Title", "Lost", &store);
        EXPECT_EQ(store.Flush(), statusFromErrno(EIO)) << removal;
        EXPECT_EQ(sqliteRows(path, "SELECT (SELECT count(*) FROM files)"
                                   " + (SELECT count(*) FROM entries)"),
                  (std::vector<sqlite_row>{{"0"}})) << removal;
    }
}

// At the end of a run a long write-ahead log goes into the store and is
// emptied; while another process writes, that waits for a later run and
// fails nothing. A short log waits in any case.
TEST_F(IndexStoreTest, FinishEmptiesALongLogWhenNoOtherProcessUsesTheStore)
{
    auto logSize = [&] {
        struct stat info;
        return stat((storePath() + "-wal").c_str(), &info) == 0 ? info.st_size : -1;
    };
    fStore.CreateIndex(fVolume, "Audio:Title", B_STRING_TYPE);
    writeText("Audio:Title", "Song");
    ASSERT_EQ(fStore.Finish(), B_OK);
    ASSERT_GT(logSize(), 0);
    // Each group changes a few pages: enough of them make 4 MiB of log.
    for (int group = 0; group < 1500; group++) {
        writeText("Audio:Title", "Song " + std::to_string(group));
        ASSERT_EQ(fStore.Flush(), B_OK);
    }
    writeText("Audio:Title", "Song");
    ASSERT_EQ(fStore.Flush(), B_OK);
    ASSERT_GT(logSize(), 4 << 20);
    {
        DatabaseWriteLock other(storePath());
        ASSERT_TRUE(other.Held());
        EXPECT_EQ(fStore.Finish(), B_OK);
        EXPECT_GT(logSize(), 0);
    }
    EXPECT_EQ(fStore.Finish(), B_OK);
    EXPECT_EQ(logSize(), 0);
    EXPECT_EQ(fStore.FirstFailure(), B_OK);
    EXPECT_EQ(entries()[0][3], "Song");
}

// Written in the background, groups are half as large, end in the order
// they filled, and count only once they are over; a group that fails
// there is reported like one that fails on the noting thread. (A slow
// run may hand over more groups, by their age.)
TEST_F(IndexStoreTest, GroupsWrittenInTheBackgroundEndAsOnTheNotingThread)
{
    fStore.CreateIndex(fVolume, "Audio:Title", B_STRING_TYPE);
    fStore.CreateIndex(fVolume, "Audio:Year", B_INT32_TYPE);
    fStore.WriteGroupsInBackground();
    // Two records a round, none replacing the one before: one background
    // group of half kGroupRecords fills, and an eighth of one is left
    // waiting.
    const int rounds =
        static_cast<int>(IndexStore::kGroupRecords / 4 + IndexStore::kGroupRecords / 32);
    auto writeRounds = [&](int count) {
        for (int round = 0; round < count; round++) {
            writeText("Audio:Title", "Song " + std::to_string(round));
            writeNumber("Audio:Year", round);
        }
    };
    writeRounds(rounds);
    ASSERT_EQ(fStore.Finish(), B_OK);
    EXPECT_GE(fStore.GroupsEnded(), 2u);
    std::vector<sqlite_row> rows = entries();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0][3], "Song " + std::to_string(rounds - 1));
    EXPECT_EQ(rows[1][3], std::to_string(rounds - 1));

    uint64_t before = fStore.GroupsEnded();
    {
        DatabaseWriteLock other(storePath());
        ASSERT_TRUE(other.Held());
        writeRounds(rounds);
        // The group handed over waits for the lock until the busy timeout.
        while (fStore.GroupsEnded() == before)
            usleep(10000);
    }
    EXPECT_EQ(fStore.Finish(), B_OK);
    EXPECT_EQ(fStore.FirstFailure(), statusFromErrno(EBUSY));
}

// While groups are written in the background, the writer may read the
// version of a group between a value's read on the noting thread and its
// note: the file of such a note is checked at the flush. Here the read
// comes before another writer's commit, the note after the group that saw
// that commit.
TEST_F(IndexStoreTest, AValueNotedBesideTheBackgroundWriterIsChecked)
{
    fStore.CreateIndex(fVolume, "Audio:Title", B_STRING_TYPE);
    fStore.CreateIndex(fVolume, "Audio:Artist", B_STRING_TYPE);
    fStore.WriteGroupsInBackground();
    writeText("Audio:Artist", "Band");
    usleep(1100 * 1000);
    rawSetXattr(fSongPath, "user.haiku.Audio:Title", stringValue("Changed"));
    anotherWriterCommits();
    // Old enough by now: the group goes to the writer, which is waited for.
    writeText("Audio:Artist", "Band 2");
    ASSERT_EQ(fStore.FirstFailure(), B_OK);
    fStore.NoteValue(song(), "Audio:Title", B_STRING_TYPE, "Read", 5);
    fSongHandle.reset();
    ASSERT_EQ(fStore.Flush(), B_OK);
    std::vector<sqlite_row> rows = entries();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0][3], "Changed");
    EXPECT_EQ(rows[1][3], "Band 2");
}

// Notes made into records on a working thread and taken in block by block
// leave the entries that the same notes told one by one leave: a later
// value of an attribute within a block and across two, a block that goes
// on with the file noted last, and one of several files.
TEST_F(IndexStoreTest, NotesPreparedOnAWorkerLeaveTheEntriesOfNotesToldOneByOne)
{
    std::string preparedPath = fDir.file("prepared/index.sqlite");
    IndexStore prepared;
    ASSERT_EQ(prepared.Open(preparedPath, true), B_OK);
    for (IndexStore* store : {&fStore, &prepared}) {
        store->CreateIndex(fVolume, "Audio:Title", B_STRING_TYPE);
        store->CreateIndex(fVolume, "Audio:Year", B_INT32_TYPE);
        writeText("Audio:Title", "Opening", store);
        ASSERT_EQ(store->Flush(), B_OK);
    }
    std::vector<std::string> paths = {fDir.file("real/a.mp3"), fDir.file("real/b.mp3"),
                                      fSongPath};
    writeFile(paths[0], "");
    writeFile(paths[1], "");
    struct held_note {
        size_t file;
        const char* name;
        std::optional<std::string> text;  // none: absent; a year for Audio:Year
    };
    const std::vector<std::vector<held_note>> blocks = {
        {{0, "Audio:Title", "A1"}, {0, "Audio:Year", "2001"}, {0, "Audio:Title", "A2"}},
        {{0, "Audio:Title", "A3"}, {1, "Audio:Title", std::nullopt}, {1, "Audio:Year", "2002"}},
        {{1, "Audio:Year", "2003"}},
        {{2, "Audio:Title", "Song"}, {0, "Audio:Year", std::nullopt}, {1, "Audio:Title", "B"}},
    };
    auto note = [&](const held_note& held, const std::function<void(const node_identity&,
                    const char*, type_code, const std::string*)>& tell) {
        BEntry entry(paths[held.file].c_str());
        std::shared_ptr<NodeHandle> handle;
        entry.GetNodeHandle(&handle);
        node_identity node{paths[held.file], handle};
        if (!held.text) {
            tell(node, held.name, 0, nullptr);
        } else if (strcmp(held.name, "Audio:Year") == 0) {
            int32_t year = atoi(held.text->c_str());
            std::string data(reinterpret_cast<const char*>(&year), sizeof(year));
            tell(node, held.name, B_INT32_TYPE, &data);
        } else {
            std::string data = *held.text + std::string(1, '\0');
            tell(node, held.name, B_STRING_TYPE, &data);
        }
    };
    for (const std::vector<held_note>& block : blocks) {
        for (const held_note& held : block) {
            note(held, [&](const node_identity& node, const char* name, type_code type,
                           const std::string* data) {
                if (data == nullptr)
                    fStore.NoteAbsence(node, name, fStore.Snapshots());
                else
                    fStore.NoteValue(node, name, type, data->data(), data->size(),
                                     fStore.Snapshots());
            });
        }
        IndexStore::prepared_notes notes;
        std::thread worker([&] {
            for (const held_note& held : block) {
                note(held, [&](const node_identity& node, const char* name, type_code type,
                               const std::string* data) {
                    if (data == nullptr)
                        prepared.PrepareAbsence(&notes, node, name);
                    else
                        prepared.PrepareValue(&notes, node, name, type, data->data(),
                                              data->size());
                });
            }
        });
        worker.join();
        prepared.AddPrepared(&notes, prepared.Snapshots());
        EXPECT_TRUE(notes.empty());
    }
    ASSERT_EQ(fStore.Flush(), B_OK);
    ASSERT_EQ(prepared.Flush(), B_OK);
    std::string query =
        "SELECT indices.name, entries.inode, files.path, entries.value"
        " FROM entries JOIN indices ON indices.id = entries.index_id"
        " JOIN files ON files.volume = indices.volume AND files.inode = entries.inode"
        " ORDER BY files.path, indices.name";
    std::vector<sqlite_row> told = sqliteRows(storePath(), query);
    EXPECT_EQ(told.size(), 4u);
    EXPECT_EQ(sqliteRows(preparedPath, query), told);
}
