// The index store on SQLite. The schema is versioned: a later release
// appends a step to kSchema and migrates older files on open.
#include "platform/index/index_store.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <initializer_list>
#include <system_error>
#include <utility>

#include "platform/query/evaluator.h"
#include "platform/sqlite/data_home.h"
#include "platform/storage/node.h"
#include "platform/support/path.h"
#include "platform/support/quiet_thread.h"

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

constexpr const char* kSchema[] = {kSchemaVersion1, kSchemaVersion2};

// A group is written when it holds this many records or its first record
// is this old. Each commit rewrites every page it touches, and records
// keyed by inode land all over the B-trees: a group of tens of thousands,
// written in key order, touches each page it needs once and in order
// (about 7 MB of memory), and a killed run loses at most two seconds of
// its records, which its next run puts back.
constexpr size_t kGroupSize = 65536;
constexpr std::chrono::milliseconds kGroupAge(2000);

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

bool sameVolume(const volume_key& a, const volume_key& b)
{
    return a.device == b.device && a.mountPoint == b.mountPoint;
}

// Opening by the recorded path tells these apart from a file that merely
// cannot be reached now (no permission, no descriptor left).
bool meansGone(status_t status)
{
    return status == B_ENTRY_NOT_FOUND || status == statusFromErrno(ENOTDIR)
        || status == statusFromErrno(ELOOP);
}

}  // namespace

IndexStore::~IndexStore()
{
    if (IsOpen())
        Flush();
    EndWriter();
}

status_t IndexStore::Open(const std::string& path, bool create)
{
    if (IsOpen())
        Flush();
    ForgetStatements();
    status_t status = create ? prepareDataFile(path) : B_OK;
    if (status == B_OK)
        status = fDatabase.Open(path, kSchema);
    if (status == B_OK) {
        // Values written again unchanged, as a run with -f writes most,
        // leave the pages alone.
        fUpsertFile = std::make_unique<SqliteStatement>(fDatabase,
            "INSERT INTO files (volume, inode, path) VALUES (?1, ?2, ?3)"
            " ON CONFLICT (volume, inode) DO UPDATE SET path = excluded.path"
            " WHERE path IS NOT excluded.path");
        fUpsert = std::make_unique<SqliteStatement>(fDatabase,
            "INSERT INTO entries (index_id, inode, value) VALUES (?1, ?2, ?3)"
            " ON CONFLICT (index_id, inode) DO UPDATE SET value = excluded.value"
            " WHERE value IS NOT excluded.value");
        fErase = std::make_unique<SqliteStatement>(fDatabase,
            "DELETE FROM entries WHERE index_id = ?1 AND inode = ?2");
        fCountFlush = std::make_unique<SqliteStatement>(fDatabase,
            "UPDATE flushes SET count = count + 1");
        status = firstFailure({fUpsertFile->Status(), fUpsert->Status(), fErase->Status(),
                               fCountFlush->Status()});
    }
    if (status == B_OK)
        status = LoadIndices();
    if (status == B_OK)
        status = ReadDataVersion(&fDataVersion);
    fCheckNextNote = true;
    if (status != B_OK) {
        ForgetStatements();
        fDatabase.Close();
    }
    return status;
}

void IndexStore::ForgetStatements()
{
    fUpsertFile.reset();
    fUpsert.reset();
    fErase.reset();
    fCountFlush.reset();
}

bool IndexStore::IsOpen() const
{
    return fDatabase.IsOpen();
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

status_t IndexStore::ReadDataVersion(int64_t* version)
{
    SqliteStatement query(fDatabase, "PRAGMA data_version");
    if (query.Next())
        *version = query.Integer(0);
    return query.Status();
}

status_t IndexStore::CreateIndex(const volume_key& volume, const char* name, type_code type)
{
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
    if (status == B_OK && sqlite3_changes(fDatabase.Handle()) == 0)
        status = B_FILE_EXISTS;
    if (status == B_OK)
        status = transaction.Commit();
    // Also an index that another process made since we opened: from now
    // on this process records for it too.
    if (status == B_OK || status == B_FILE_EXISTS)
        LoadIndices();
    return status;
}

status_t IndexStore::ListIndices(const volume_key& volume, std::vector<index_summary>* indices)
{
    indices->clear();
    if (!IsOpen())
        return statusFromErrno(EBADF);
    Flush();
    SqliteStatement query(fDatabase,
        "SELECT indices.name, indices.type,"
        " (SELECT count(*) FROM entries WHERE entries.index_id = indices.id)"
        " FROM indices JOIN volumes ON volumes.id = indices.volume"
        " WHERE volumes.device = ?1 AND volumes.mount_point = ?2 ORDER BY indices.id");
    query.Bind(1, static_cast<int64_t>(volume.device)).Bind(2, volume.mountPoint);
    while (query.Next()) {
        indices->push_back(index_summary{std::string(query.Text(0)),
                                         static_cast<type_code>(query.Integer(1)),
                                         query.Integer(2)});
    }
    return query.Status();
}

void IndexStore::ListVolumes(std::vector<volume_key>* volumes) const
{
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
    indices->clear();
    for (const cached_index& index : fIndices) {
        if (sameVolume(index.volume, volume))
            indices->emplace(index.name, index.type);
    }
}

void IndexStore::IndexedNames(std::vector<std::string>* names) const
{
    names->clear();
    for (const cached_index& index : fIndices)
        names->push_back(index.name);
    std::sort(names->begin(), names->end());
    names->erase(std::unique(names->begin(), names->end()), names->end());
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

// The condition comes from the planner's few fixed texts; the values it
// compares with are bound, never written into the statement.
status_t IndexStore::Scan(const volume_key& volume, const query::index_scan& scan,
                          std::vector<indexed_file>* files)
{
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
        query::value stored = scan.type == B_STRING_TYPE
            ? query::value(std::string(rows.Text(1))) : query::value(rows.Integer(1));
        if (query::scanSelects(scan, stored))
            files->push_back({static_cast<uint64_t>(rows.Integer(0)), std::string(rows.Text(2))});
    }
    return rows.Status();
}

status_t IndexStore::ForgetFiles(const volume_key& volume, const std::vector<uint64_t>& inodes)
{
    AwaitWriter();
    if (!IsOpen())
        return statusFromErrno(EBADF);
    int64_t volumeId = -1;
    for (const cached_index& index : fIndices) {
        if (sameVolume(index.volume, volume))
            volumeId = index.volumeId;
    }
    if (volumeId < 0 || inodes.empty())
        return B_OK;
    SqliteTransaction transaction(&fDatabase);
    if (transaction.Status() != B_OK)
        return transaction.Status();
    SqliteStatement entries(fDatabase,
        "DELETE FROM entries WHERE inode = ?2"
        " AND index_id IN (SELECT id FROM indices WHERE volume = ?1)");
    SqliteStatement file(fDatabase, "DELETE FROM files WHERE volume = ?1 AND inode = ?2");
    status_t status = B_OK;
    for (size_t i = 0; status == B_OK && i < inodes.size(); i++) {
        int64_t storedInode = static_cast<int64_t>(inodes[i]);
        status = entries.Bind(1, volumeId).Bind(2, storedInode).Run();
        if (status == B_OK)
            status = file.Bind(1, volumeId).Bind(2, storedInode).Run();
    }
    return status == B_OK ? transaction.Commit() : status;
}

bool IndexStore::IsIndexedAnywhere(const char* name) const
{
    for (const cached_index& index : fIndices) {
        if (index.name == name)
            return true;
    }
    return false;
}

// For a node made from a path, which no walk gave a canonical path:
// canonical folder and leaf. The folder is resolved (links, "..") and
// kept for the next file, which a list of files often takes from the
// same folder; the leaf is the node itself, never followed. The cache
// assumes that the process does not change its working folder.
std::string IndexStore::CanonicalPath(const std::string& path)
{
    std::string leaf = leafName(path);
    if (leaf.empty() || leaf == "." || leaf == ".." || leaf == "/")
        return canonicalPath(path);
    std::string folder = parentFolder(path);
    if (folder != fLastFolder || fLastCanonicalFolder.empty()) {
        fLastFolder = folder;
        fLastCanonicalFolder = canonicalPath(folder);
        if (fLastCanonicalFolder.empty())
            return {};
    }
    return joinPath(fLastCanonicalFolder, leaf);
}

// A node is written attribute after attribute: the last one is kept so
// that its folder and volume are looked up once, not once per attribute.
// The device and inode are those of the node's checked descriptor; a walk
// gave its canonical path, which a node made from a path lacks.
const IndexStore::file_identity* IndexStore::Identify(const node_identity& node)
{
    uint64_t device = node.handle->Stat().st_dev;
    uint64_t inode = node.handle->Stat().st_ino;
    if (fLastFileKnown && fLastFile.inode == inode && fLastFile.device == device
        && fLastFile.nodePath == node.path)
        return &fLastFile;
    fLastFileKnown = false;
    std::string canonical = node.handle->CanonicalPath();
    if (canonical.empty())
        canonical = CanonicalPath(node.path);
    volume_key volume;
    if (canonical.empty() || findVolume(canonical, device, &volume) != B_OK)
        return nullptr;
    fLastFile = file_identity{node.path, device, inode, std::move(canonical), std::move(volume)};
    fLastFileKnown = true;
    return &fLastFile;
}

const IndexStore::cached_index* IndexStore::IndexFor(const node_identity& node, const char* name,
                                                     const file_identity** file)
{
    if (!IsIndexedAnywhere(name))
        return nullptr;
    *file = Identify(node);
    if (*file == nullptr)
        return nullptr;
    return FindIndex((*file)->volume, name);
}

// A value of another type than the index's is not in the index, and the
// entry of the value it replaced goes: nothing of that value is left.
IndexStore::indexed_value IndexStore::ValueFor(type_code indexType, type_code type,
                                               const void* data, size_t size)
{
    if (type != indexType)
        return {};
    std::optional<query::value> compared =
        query::comparedValue(type, std::string_view(static_cast<const char*>(data), size));
    if (!compared)
        return {};
    return std::visit([](auto& stored) -> indexed_value { return std::move(stored); }, *compared);
}

void IndexStore::NoteValue(const node_identity& node, const char* name, type_code type,
                           const void* data, size_t size)
{
    bool checked = std::exchange(fCheckNextNote, false);
    const file_identity* file;
    const cached_index* index = IndexFor(node, name, &file);
    if (index != nullptr)
        Add(*index, *file, node.handle, ValueFor(index->type, type, data, size), checked);
}

void IndexStore::NoteAbsence(const node_identity& node, const char* name)
{
    bool checked = std::exchange(fCheckNextNote, false);
    const file_identity* file;
    const cached_index* index = IndexFor(node, name, &file);
    if (index != nullptr)
        Add(*index, *file, node.handle, {}, checked);
}

// The records of one file follow each other: its path is kept once, and a
// record of the same attribute as the one before replaces it (a check
// before a write, a size asked for before the value is read).
void IndexStore::Add(const cached_index& index, const file_identity& file,
                     const std::shared_ptr<NodeHandle>& node, indexed_value value, bool checked)
{
    auto now = std::chrono::steady_clock::now();
    if (fPending.empty())
        fOldestPending = now;
    if (fPendingFiles.empty() || fPendingFiles.back().volumeId != index.volumeId
        || fPendingFiles.back().inode != file.inode
        || fPendingFiles.back().path != file.canonicalPath) {
        fPendingFiles.push_back(pending_file{index.volumeId, file.device, file.inode,
                                             file.canonicalPath, node, false});
    }
    fPendingFiles.back().checked = fPendingFiles.back().checked || checked;
    size_t fileIndex = fPendingFiles.size() - 1;
    if (!fPending.empty() && fPending.back().file == fileIndex
        && fPending.back().indexId == index.id)
        fPending.back().value = std::move(value);
    else
        fPending.push_back(pending_record{index.id, fileIndex, std::move(value)});
    bool background = fWriter.joinable();
    size_t groupSize = background ? kGroupSize / 2 : kGroupSize;
    auto groupAge = background ? kGroupAge / 2 : kGroupAge;
    if (fPending.size() < groupSize && now - fOldestPending < groupAge)
        return;
    if (background)
        HandToWriter(TakeGroup());
    else
        Flush();
}

status_t IndexStore::Flush()
{
    AwaitWriter();
    if (fPending.empty())
        return B_OK;
    pending_group group = TakeGroup();
    return CommitGroup(&group);
}

IndexStore::pending_group IndexStore::TakeGroup()
{
    pending_group group;
    group.files.swap(fPendingFiles);
    group.records.swap(fPending);
    return group;
}

// The count goes up once the group is over: a value read before then is
// checked when it comes later (Groups).
status_t IndexStore::CommitGroup(pending_group* group)
{
    const std::vector<pending_file>& files = group->files;
    // Under the write lock from here: what a file holds cannot change
    // unseen between reading it and storing it, but by a writer whose own
    // flush comes after this one and checks again.
    SqliteTransaction transaction(&fDatabase);
    status_t status = transaction.Status();
    int64_t version = fDataVersion;
    if (status == B_OK)
        status = ReadDataVersion(&version);
    if (status == B_OK) {
        std::vector<file_state> states = CheckFiles(files, version != fDataVersion,
                                                     &group->records);
        status = WriteGroup(files, states, &group->records);
    }
    if (status == B_OK)
        status = fCountFlush->Run();
    if (status == B_OK)
        status = transaction.Commit();
    // Under the write lock nobody committed between the version read and
    // this commit. After a failure the old version stays, and the next
    // flush checks what another process may have done meanwhile.
    if (status == B_OK)
        fDataVersion = version;
    if (fFirstFailure == B_OK)
        fFirstFailure = status;
    fGroups++;
    return status;
}

void IndexStore::WriteGroupsInBackground()
{
    if (fWriter.joinable())
        return;
    try {
        fWriter = startQuietThread([this] { RunWriter(); });
    } catch (const std::system_error&) {
        // The groups are written on the noting thread, as without.
    }
}

// Waits while the writer has a group: at most one is in writing while the
// next one fills.
void IndexStore::HandToWriter(pending_group group)
{
    std::unique_lock lock(fWriterLock);
    fWriterChanged.wait(lock, [this] { return !fGroupInWriting; });
    fGroupInWriting = std::move(group);
    fWriterChanged.notify_all();
}

// The group is written outside the lock: nobody touches it meanwhile, and
// the noting thread may ask whether it is over.
void IndexStore::RunWriter()
{
    std::unique_lock lock(fWriterLock);
    for (;;) {
        fWriterChanged.wait(lock, [this] { return fGroupInWriting || fWriterEnding; });
        if (!fGroupInWriting)
            return;
        lock.unlock();
        CommitGroup(&*fGroupInWriting);
        lock.lock();
        fGroupInWriting.reset();
        fWriterChanged.notify_all();
    }
}

void IndexStore::AwaitWriter() const
{
    if (!fWriter.joinable())
        return;
    std::unique_lock lock(fWriterLock);
    fWriterChanged.wait(lock, [this] { return !fGroupInWriting; });
}

// A group handed over before is written first.
void IndexStore::EndWriter()
{
    if (!fWriter.joinable())
        return;
    {
        std::lock_guard lock(fWriterLock);
        fWriterEnding = true;
    }
    fWriterChanged.notify_all();
    fWriter.join();
}

status_t IndexStore::Finish()
{
    status_t status = Flush();
    if (IsOpen())
        fDatabase.CheckpointIfIdle();
    return status;
}

// The records of a file follow each other. Each file is located and read
// in turn, so that no more than one is open at a time for it.
std::vector<IndexStore::file_state> IndexStore::CheckFiles(
    const std::vector<pending_file>& files, bool othersCommitted,
    std::vector<pending_record>* records)
{
    std::vector<file_state> states(files.size(), file_state::asNoted);
    size_t current = files.size();
    std::shared_ptr<NodeHandle> node;
    for (pending_record& record : *records) {
        if (record.file != current) {
            current = record.file;
            node.reset();
            if (othersCommitted || files[current].checked)
                states[current] = Locate(files[current], &node);
        }
        if (states[current] == file_state::present)
            record.value = LiveValue(record, *node);
        else if (states[current] == file_state::gone)
            record.value = {};
    }
    return states;
}

// In the order of the tables' keys, so that the pages of the B-trees are
// visited once each and in order; of two records with one key the later
// stays.
status_t IndexStore::WriteGroup(const std::vector<pending_file>& files,
                                const std::vector<file_state>& states,
                                std::vector<pending_record>* records)
{
    std::vector<size_t> order(files.size());
    for (size_t i = 0; i < order.size(); i++)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        return std::pair(files[a].volumeId, files[a].inode)
               < std::pair(files[b].volumeId, files[b].inode);
    });
    status_t status = B_OK;
    for (size_t i = 0; status == B_OK && i < order.size(); i++) {
        if (states[order[i]] != file_state::gone)
            status = WriteFile(files[order[i]]);
    }
    std::stable_sort(records->begin(), records->end(),
                     [&](const pending_record& a, const pending_record& b) {
        return std::pair(a.indexId, files[a.file].inode)
               < std::pair(b.indexId, files[b.file].inode);
    });
    for (size_t i = 0; status == B_OK && i < records->size(); i++) {
        const pending_record& record = (*records)[i];
        status = WriteRecord(record.indexId, files[record.file].inode, record.value);
    }
    return status;
}

status_t IndexStore::FirstFailure() const
{
    AwaitWriter();
    return fFirstFailure;
}

uint64_t IndexStore::Groups() const
{
    return fGroups;
}

void IndexStore::CheckNextNote()
{
    fCheckNextNote = true;
}

// The node itself while something still holds it open; else what the
// recorded path leads to now, when that is the recorded inode.
IndexStore::file_state IndexStore::Locate(const pending_file& file,
                                          std::shared_ptr<NodeHandle>* node)
{
    *node = file.node.lock();
    if (*node != nullptr)
        return file_state::present;
    status_t status = NodeHandle::OpenPath(file.path, node);
    if (status != B_OK)
        return meansGone(status) ? file_state::gone : file_state::asNoted;
    const struct stat& info = (*node)->Stat();
    if (static_cast<uint64_t>(info.st_dev) != file.device
        || static_cast<uint64_t>(info.st_ino) != file.inode)
        return file_state::gone;
    return file_state::present;
}

IndexStore::indexed_value IndexStore::LiveValue(const pending_record& record,
                                                const NodeHandle& node)
{
    const cached_index* index = IndexWithId(record.indexId);
    if (index == nullptr)
        return record.value;
    type_code type;
    std::string value;
    // Checking opens nothing that is not open already.
    status_t status = readTypedAttribute(node.AttributeNode(false), index->name.c_str(), &type,
                                         &value);
    if (status == B_OK) {
        return ValueFor(index->type, type, value.data() + kAttributeTypeHeaderSize,
                        value.size() - kAttributeTypeHeaderSize);
    }
    if (status == B_ENTRY_NOT_FOUND || status == statusFromErrno(EBADMSG))
        return {};
    return record.value;
}

const IndexStore::cached_index* IndexStore::IndexWithId(int64_t id) const
{
    for (const cached_index& index : fIndices) {
        if (index.id == id)
            return &index;
    }
    return nullptr;
}

status_t IndexStore::WriteFile(const pending_file& file)
{
    return fUpsertFile->Bind(1, file.volumeId).Bind(2, static_cast<int64_t>(file.inode))
        .Bind(3, file.path).Run();
}

status_t IndexStore::WriteRecord(int64_t indexId, uint64_t inode, const indexed_value& value)
{
    int64_t storedInode = static_cast<int64_t>(inode);
    if (std::holds_alternative<std::monostate>(value))
        return fErase->Bind(1, indexId).Bind(2, storedInode).Run();
    fUpsert->Bind(1, indexId).Bind(2, storedInode);
    if (const std::string* text = std::get_if<std::string>(&value))
        fUpsert->Bind(3, *text);
    else
        fUpsert->Bind(3, std::get<int64_t>(value));
    return fUpsert->Run();
}
