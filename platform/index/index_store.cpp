// The index store on SQLite: its schema, the catalogue of volumes and
// indices that it keeps in memory, and what queries ask of it (the
// indices of a volume, scans of an index, forgetting files that are
// gone). The notes come in through index_store_notes.cpp and are written
// in groups by index_store_writer.cpp. The schema is versioned: a later
// release appends a step to kSchema and migrates older files on open.
#include "platform/index/index_store.h"

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <map>

#include "platform/query/text_folding.h"
#include "platform/sqlite/data_home.h"

namespace {

constexpr const char* kSchemaVersion1 = R"sql(
CREATE TABLE volumes (
    id INTEGER PRIMARY KEY,
    device INTEGER NOT NULL,
    mount_point TEXT NOT NULL,
    UNIQUE (device, mount_point)
);
CREATE TABLE indices (
    id INTEGER PRIMARY KEY,
    volume INTEGER NOT NULL REFERENCES volumes(id) ON DELETE CASCADE,
    name TEXT NOT NULL,
    type INTEGER NOT NULL,
    UNIQUE (volume, name)
);
CREATE TABLE files (
    volume INTEGER NOT NULL REFERENCES volumes(id) ON DELETE CASCADE,
    inode INTEGER NOT NULL,
    path TEXT NOT NULL,
    PRIMARY KEY (volume, inode)
) WITHOUT ROWID;
CREATE TABLE entries (
    index_id INTEGER NOT NULL REFERENCES indices(id) ON DELETE CASCADE,
    inode INTEGER NOT NULL,
    value NOT NULL,
    PRIMARY KEY (index_id, inode)
) WITHOUT ROWID;
CREATE INDEX entries_by_value ON entries (index_id, value);
PRAGMA user_version = 1;
)sql";

// Each group of records a process writes counts itself here: a group that
// leaves every entry as it was changes no page but this one, and without
// it the other processes could not see that it was written (PRAGMA
// data_version) and check their own groups.
constexpr const char* kSchemaVersion2 = R"sql(
CREATE TABLE flushes (count INTEGER NOT NULL);
INSERT INTO flushes (count) VALUES (0);
PRAGMA user_version = 2;
)sql";

// Each text value's folded form (query -i) where it differs from the
// value, with an index of its own: queries without regard to case or
// accents read only the entries that fold to what they look for. A text
// that folds to itself, and a number, have none, which spares their
// entries in the new index. The entries already there are folded in the
// same transaction as the new column and index are made.
constexpr const char* kSchemaVersion3 = R"sql(
ALTER TABLE entries ADD COLUMN folded TEXT;
UPDATE entries SET folded = stampel_folded(value) WHERE typeof(value) = 'text';
CREATE INDEX entries_by_folded ON entries (index_id, folded) WHERE folded IS NOT NULL;
PRAGMA user_version = 3;
)sql";

// The stamps of files that sync found unchanged (index_store_sync.cpp):
// each file's status-change time when it was decided, whether a value set
// by hand was kept, and the hash of its record's path then. A stamp is
// kept only beside its file's record at that path, and stands only while
// the record stays there on a volume whose indices are as they were: the
// triggers drop it when the record is forgotten or moves to another path,
// and all of a volume's when it gets an index, whichever writer does it.
// The files' paths get an index of their own, for the files of one folder.
constexpr const char* kSchemaVersion4 = R"sql(
CREATE TABLE stamps (
    volume INTEGER NOT NULL REFERENCES volumes(id) ON DELETE CASCADE,
    inode INTEGER NOT NULL,
    changed INTEGER NOT NULL,
    kept INTEGER NOT NULL,
    path_hash INTEGER NOT NULL,
    PRIMARY KEY (volume, inode)
) WITHOUT ROWID;
CREATE TRIGGER stamps_of_forgotten_files AFTER DELETE ON files BEGIN
    DELETE FROM stamps WHERE volume = old.volume AND inode = old.inode;
END;
CREATE TRIGGER stamps_of_moved_files AFTER UPDATE OF path ON files
    WHEN old.path IS NOT new.path BEGIN
    DELETE FROM stamps WHERE volume = old.volume AND inode = old.inode;
END;
CREATE TRIGGER stamps_of_new_indices AFTER INSERT ON indices BEGIN
    DELETE FROM stamps WHERE volume = new.volume;
END;
CREATE INDEX files_by_path ON files (volume, path);
PRAGMA user_version = 4;
)sql";

constexpr const char* kSchema[] = {kSchemaVersion1, kSchemaVersion2, kSchemaVersion3,
                                   kSchemaVersion4};

constexpr sql_text_function kFunctions[] = {{"stampel_folded", storedFoldedForm}};

bool isIndexableType(type_code type)
{
    return type == B_STRING_TYPE || type == B_INT32_TYPE;
}

bool isValidIndexName(const char* name)
{
    return name != nullptr && name[0] != '\0' && strlen(name) < B_ATTR_NAME_LENGTH;
}

status_t firstFailure(std::initializer_list<status_t> statuses)
{
    for (status_t status : statuses) {
        if (status != B_OK)
            return status;
    }
    return B_OK;
}

// The VALUES of `rows` rows of `columns` parameters each, numbered in
// order: "(?1, ?2), (?3, ?4)". Only numbers go into the text.
std::string parameterRows(size_t rows, size_t columns)
{
    std::string text;
    for (size_t row = 0; row < rows; row++) {
        text += row == 0 ? "(" : ", (";
        for (size_t column = 0; column < columns; column++) {
            text += column == 0 ? "?" : ", ?";
            text += std::to_string(row * columns + column + 1);
        }
        text += ")";
    }
    return text;
}

// `count` parameters numbered from `first` on: "?2, ?3". Only numbers go
// into the text.
std::string parameterList(size_t first, size_t count)
{
    std::string text;
    for (size_t i = 0; i < count; i++) {
        text += i == 0 ? "?" : ", ?";
        text += std::to_string(first + i);
    }
    return text;
}

bool sameVolume(const volume_key& a, const volume_key& b)
{
    return a.device == b.device && a.mountPoint == b.mountPoint;
}

}  // namespace

size_t indexStoreSchemaVersion()
{
    return std::size(kSchema);
}

std::optional<std::string> storedFoldedForm(std::string_view text)
{
    std::string folded = query::foldText(text);
    if (folded == text)
        return std::nullopt;
    return folded;
}

IndexStore::~IndexStore()
{
    if (IsOpen())
        Flush();
    EndWriter();
}

status_t IndexStore::Open(const std::string& path, bool create)
{
    assert(OnOwnerThread());
    if (IsOpen())
        Flush();
    ForgetStatements();
    status_t status = create ? prepareDataFile(path) : B_OK;
    if (status == B_OK)
        status = fDatabase.Open(path, kSchema, kFunctions);
    return status == B_OK ? PrepareOpened() : status;
}

status_t IndexStore::OpenForReading(const std::string& path)
{
    assert(OnOwnerThread());
    if (IsOpen())
        Flush();
    ForgetStatements();
    status_t status = fDatabase.OpenForReading(path, std::size(kSchema));
    return status == B_OK ? PrepareOpened() : status;
}

// The statements of the writes are prepared also on a store opened for
// reading: SQLite refuses them only when they run, with the reason.
status_t IndexStore::PrepareOpened()
{
    // A statement of many rows keeps a journal of the pages it changes, so
    // that a failing row undoes the rows before it; on disk that journal
    // would cost more writes than the rows themselves.
    status_t status = SqliteStatement(fDatabase, "PRAGMA temp_store = MEMORY").Run();
    // Values written again unchanged, as a run with -f writes most, leave
    // the pages alone.
    auto upsertFiles = [&](size_t rows) {
        std::string sql = "INSERT INTO files (volume, inode, path) VALUES "
                          + parameterRows(rows, kFileColumns)
                          + " ON CONFLICT (volume, inode) DO UPDATE SET path = excluded.path"
                            " WHERE path IS NOT excluded.path";
        return std::make_unique<SqliteStatement>(fDatabase, sql.c_str());
    };
    auto upsertEntries = [&](size_t rows) {
        std::string sql = "INSERT INTO entries (index_id, inode, value, folded) VALUES "
                          + parameterRows(rows, kEntryColumns)
                          + " ON CONFLICT (index_id, inode) DO UPDATE SET value = excluded.value,"
                            " folded = excluded.folded WHERE value IS NOT excluded.value";
        return std::make_unique<SqliteStatement>(fDatabase, sql.c_str());
    };
    // Rows that are new, as a first run has them all, are inserted by
    // statements that update nothing: with the foreign keys unchecked
    // (CommitGroup) and OR FAIL, SQLite then keeps no journal of their
    // pages, which costs an upsert of many rows a copy of each page it
    // changes. A failing row fails the group's transaction all the same.
    auto insertNew = [&](const char* table, const char* columns, size_t columnCount) {
        std::string sql = std::string("INSERT OR FAIL INTO ") + table + " " + columns + " VALUES "
                          + parameterRows(kRowsPerStatement, columnCount)
                          + " ON CONFLICT DO NOTHING";
        return std::make_unique<SqliteStatement>(fDatabase, sql.c_str());
    };
    fUpsertFile = upsertFiles(1);
    fUpsertFiles = upsertFiles(kRowsPerStatement);
    fInsertFiles = insertNew("files", "(volume, inode, path)", kFileColumns);
    fUpsert = upsertEntries(1);
    fUpsertEntries = upsertEntries(kRowsPerStatement);
    fInsertEntries = insertNew("entries", "(index_id, inode, value, folded)", kEntryColumns);
    fIndexExists = std::make_unique<SqliteStatement>(fDatabase,
        "SELECT 1 FROM indices WHERE id = ?1");
    fVolumeExists = std::make_unique<SqliteStatement>(fDatabase,
        "SELECT 1 FROM volumes WHERE id = ?1");
    std::string erase = "DELETE FROM entries WHERE index_id = ?1 AND inode IN ("
                        + parameterList(2, kRowsPerStatement) + ")";
    fEraseEntries = std::make_unique<SqliteStatement>(fDatabase, erase.c_str());
    fCountFlush = std::make_unique<SqliteStatement>(fDatabase,
        "UPDATE flushes SET count = count + 1");
    status = firstFailure({status, fUpsertFile->Status(), fUpsertFiles->Status(),
                                    fInsertFiles->Status(), fUpsert->Status(),
                                    fUpsertEntries->Status(), fInsertEntries->Status(),
                                    fIndexExists->Status(), fVolumeExists->Status(),
                                    fEraseEntries->Status(), fCountFlush->Status()});
    if (status == B_OK)
        status = LoadIndices();
    if (status == B_OK)
        status = TakeSnapshot(&fDataVersion, &fDataVersionSnapshot);
    fCheckNextNote = true;
    if (status != B_OK) {
        ForgetStatements();
        fDatabase.Close();
    }
    return status;
}

bool IndexStore::OnOwnerThread() const
{
    return std::this_thread::get_id() == fOwner;
}

void IndexStore::ForgetStatements()
{
    fUpsertFile.reset();
    fUpsertFiles.reset();
    fInsertFiles.reset();
    fUpsert.reset();
    fUpsertEntries.reset();
    fInsertEntries.reset();
    fIndexExists.reset();
    fVolumeExists.reset();
    fEraseEntries.reset();
    fCountFlush.reset();
}

// The indices are read once and kept: a write asks only memory whether
// it is indexed. Indices another process makes meanwhile are seen by the
// next process.
status_t IndexStore::LoadIndices()
{
    fIndices.clear();
    fLastFileKnown = false;
    SqliteStatement query(fDatabase,
        "SELECT indices.id, volumes.id, volumes.device, volumes.mount_point, indices.name,"
        " indices.type FROM indices JOIN volumes ON volumes.id = indices.volume"
        " ORDER BY indices.id");
    while (query.Next()) {
        fIndices.push_back(cached_index{
            query.Integer(0),
            query.Integer(1),
            volume_key{static_cast<uint64_t>(query.Integer(2)), std::string(query.Text(3))},
            std::string(query.Text(4)),
            static_cast<type_code>(query.Integer(5)),
        });
    }
    return query.Status();
}

bool IndexStore::IsOpen() const
{
    assert(OnOwnerThread());
    return fDatabase.IsOpen();
}

status_t IndexStore::CreateIndex(const volume_key& volume, const char* name, type_code type)
{
    assert(OnOwnerThread());
    AwaitWriter();
    if (!IsOpen())
        return statusFromErrno(EBADF);
    if (!isIndexableType(type) || !isValidIndexName(name))
        return statusFromErrno(EINVAL);
    SqliteTransaction transaction(&fDatabase);
    if (transaction.Status() != B_OK)
        return transaction.Status();
    SqliteStatement addVolume(fDatabase,
        "INSERT INTO volumes (device, mount_point) VALUES (?1, ?2) ON CONFLICT DO NOTHING");
    status_t status = addVolume.Bind(1, static_cast<int64_t>(volume.device))
        .Bind(2, volume.mountPoint).Run();
    if (status != B_OK)
        return status;
    SqliteStatement addIndex(fDatabase,
        "INSERT INTO indices (volume, name, type)"
        " SELECT id, ?3, ?4 FROM volumes WHERE device = ?1 AND mount_point = ?2"
        " ON CONFLICT DO NOTHING");
    status = addIndex.Bind(1, static_cast<int64_t>(volume.device)).Bind(2, volume.mountPoint)
        .Bind(3, name).Bind(4, int64_t{type}).Run();
    if (status == B_OK && fDatabase.Changes() == 0)
        status = B_FILE_EXISTS;
    if (status == B_OK)
        status = transaction.Commit();
    // Also an index that another process made since we opened: from now
    // on this process records for it too.
    if (status == B_OK || status == B_FILE_EXISTS)
        LoadIndices();
    return status;
}

status_t IndexStore::ListIndices(const volume_key& volume, const std::vector<uint64_t>& uncounted,
                                 std::vector<index_summary>* indices)
{
    assert(OnOwnerThread());
    indices->clear();
    if (!IsOpen())
        return statusFromErrno(EBADF);
    Flush();
    SqliteStatement query(fDatabase,
        "SELECT indices.id, indices.name, indices.type,"
        " (SELECT count(*) FROM entries WHERE entries.index_id = indices.id)"
        " FROM indices JOIN volumes ON volumes.id = indices.volume"
        " WHERE volumes.device = ?1 AND volumes.mount_point = ?2 ORDER BY indices.id");
    query.Bind(1, static_cast<int64_t>(volume.device)).Bind(2, volume.mountPoint);
    std::map<int64_t, size_t> positions;  // index id -> place in `indices`
    while (query.Next()) {
        positions[query.Integer(0)] = indices->size();
        indices->push_back(index_summary{std::string(query.Text(1)),
                                         static_cast<type_code>(query.Integer(2)),
                                         query.Integer(3)});
    }
    if (query.Status() != B_OK)
        return query.Status();
    SqliteStatement entries(fDatabase, "SELECT index_id FROM entries WHERE inode = ?1");
    for (uint64_t inode : uncounted) {
        entries.Bind(1, static_cast<int64_t>(inode));
        while (entries.Next()) {
            auto position = positions.find(entries.Integer(0));
            if (position != positions.end())
                (*indices)[position->second].entryCount--;
        }
        if (entries.Status() != B_OK)
            return entries.Status();
        entries.Reset();
    }
    return B_OK;
}

status_t IndexStore::ListFiles(const volume_key& volume, std::vector<indexed_file>* files)
{
    assert(OnOwnerThread());
    files->clear();
    if (!IsOpen())
        return statusFromErrno(EBADF);
    Flush();
    SqliteStatement rows(fDatabase,
        "SELECT files.inode, files.path FROM files JOIN volumes ON volumes.id = files.volume"
        " WHERE volumes.device = ?1 AND volumes.mount_point = ?2");
    rows.Bind(1, static_cast<int64_t>(volume.device)).Bind(2, volume.mountPoint);
    while (rows.Next())
        files->push_back({static_cast<uint64_t>(rows.Integer(0)), std::string(rows.Text(1))});
    return rows.Status();
}

void IndexStore::ListVolumes(std::vector<volume_key>* volumes) const
{
    assert(OnOwnerThread());
    volumes->clear();
    for (const cached_index& index : fIndices) {
        bool known = false;
        for (const volume_key& volume : *volumes)
            known = known || sameVolume(volume, index.volume);
        if (!known)
            volumes->push_back(index.volume);
    }
}

void IndexStore::IndexTypes(const volume_key& volume, query::indexed_attributes* indices) const
{
    assert(OnOwnerThread());
    indices->clear();
    for (const cached_index& index : fIndices) {
        if (sameVolume(index.volume, volume))
            indices->emplace(index.name, index.type);
    }
}

void IndexStore::IndexedNames(std::vector<std::string>* names) const
{
    assert(OnOwnerThread());
    names->clear();
    for (const cached_index& index : fIndices)
        names->push_back(index.name);
    std::sort(names->begin(), names->end());
    names->erase(std::unique(names->begin(), names->end()), names->end());
}

// The condition comes from the planner's few fixed texts; the values it
// compares with are bound, never written into the statement. A full scan
// matches a pattern against every value of the index, which may take a
// while with a long one, so a stop is looked for at each.
status_t IndexStore::Scan(const volume_key& volume, const query::index_scan& scan,
                          const std::function<bool()>& stop, std::vector<indexed_file>* files)
{
    assert(OnOwnerThread());
    if (!IsOpen())
        return statusFromErrno(EBADF);
    const cached_index* index = FindIndex(volume, scan.attribute);
    if (index == nullptr || index->type != scan.type)
        return B_OK;
    status_t status = Flush();
    if (status != B_OK)
        return status;
    query::sql_condition condition = query::scanCondition(scan);
    // The volume takes the parameter after the condition's own.
    int volumeParameter = static_cast<int>(condition.parameters.size()) + 2;
    std::string sql = "SELECT entries.inode, entries.value, files.path FROM entries"
                      " JOIN files ON files.volume = ?" + std::to_string(volumeParameter)
                      + " AND files.inode = entries.inode WHERE " + condition.where;
    SqliteStatement rows(fDatabase, sql.c_str());
    rows.Bind(1, index->id).Bind(volumeParameter, index->volumeId);
    for (size_t i = 0; i < condition.parameters.size(); i++) {
        int parameter = static_cast<int>(i) + 2;
        std::visit([&](const auto& limit) { rows.Bind(parameter, limit); },
                   condition.parameters[i]);
    }
    while (rows.Next()) {
        if (stop())
            return statusFromErrno(EINTR);
        query::value stored = scan.type == B_STRING_TYPE
            ? query::value(std::string(rows.Text(1))) : query::value(rows.Integer(1));
        if (query::scanSelects(scan, stored))
            files->push_back({static_cast<uint64_t>(rows.Integer(0)), std::string(rows.Text(2))});
    }
    return rows.Status();
}

status_t IndexStore::ForgetFiles(const volume_key& volume, const std::vector<indexed_file>& gone)
{
    assert(OnOwnerThread());
    AwaitWriter();
    if (!IsOpen())
        return statusFromErrno(EBADF);
    int64_t volumeId = -1;
    for (const cached_index& index : fIndices) {
        if (sameVolume(index.volume, volume))
            volumeId = index.volumeId;
    }
    if (volumeId < 0 || gone.empty())
        return B_OK;
    SqliteTransaction transaction(&fDatabase);
    if (transaction.Status() != B_OK)
        return transaction.Status();
    SqliteStatement entries(fDatabase,
        "DELETE FROM entries WHERE inode = ?2"
        " AND index_id IN (SELECT id FROM indices WHERE volume = ?1)"
        " AND EXISTS (SELECT 1 FROM files WHERE volume = ?1 AND inode = ?2 AND path = ?3)");
    SqliteStatement file(fDatabase,
        "DELETE FROM files WHERE volume = ?1 AND inode = ?2 AND path = ?3");
    status_t status = B_OK;
    for (size_t i = 0; status == B_OK && i < gone.size(); i++) {
        int64_t storedInode = static_cast<int64_t>(gone[i].inode);
        status = entries.Bind(1, volumeId).Bind(2, storedInode).Bind(3, gone[i].path).Run();
        if (status == B_OK)
            status = file.Bind(1, volumeId).Bind(2, storedInode).Bind(3, gone[i].path).Run();
    }
    return status == B_OK ? transaction.Commit() : status;
}

const IndexStore::cached_index* IndexStore::FindIndex(const volume_key& volume,
                                                      std::string_view name) const
{
    for (const cached_index& index : fIndices) {
        if (index.name == name && sameVolume(index.volume, volume))
            return &index;
    }
    return nullptr;
}

bool IndexStore::IsIndexedAnywhere(const char* name) const
{
    for (const cached_index& index : fIndices) {
        if (index.name == name)
            return true;
    }
    return false;
}

const IndexStore::cached_index* IndexStore::IndexWithId(int64_t id) const
{
    for (const cached_index& index : fIndices) {
        if (index.id == id)
            return &index;
    }
    return nullptr;
}
