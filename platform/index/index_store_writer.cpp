// Committing groups of records: each group is checked against the files
// when another process wrote meanwhile and written in one transaction,
// on the noting thread or on the store's background writer, which writes
// one group while the next one fills.
#include "platform/index/index_store.h"

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <system_error>
#include <utility>

#include "platform/storage/node.h"
#include "platform/support/quiet_thread.h"

namespace {

// Opening by the recorded path tells these apart from a file that merely
// cannot be reached now (no permission, no descriptor left).
bool meansGone(status_t status)
{
    return status == B_ENTRY_NOT_FOUND || status == statusFromErrno(ENOTDIR)
        || status == statusFromErrno(ELOOP);
}

}  // namespace

status_t IndexStore::Flush()
{
    assert(OnOwnerThread());
    AwaitWriter();
    if (fPendingRecords.empty())
        return B_OK;
    pending_group group = TakeGroup();
    return CommitGroup(&group);
}

status_t IndexStore::Finish()
{
    assert(OnOwnerThread());
    status_t status = Flush();
    if (IsOpen())
        fDatabase.CheckpointIfIdle();
    return status;
}

status_t IndexStore::FirstFailure() const
{
    assert(OnOwnerThread());
    AwaitWriter();
    return fFirstFailure;
}

uint64_t IndexStore::GroupsEnded() const
{
    return fGroupsEnded;
}

uint64_t IndexStore::Snapshots() const
{
    return fSnapshots.load(std::memory_order_acquire);
}

IndexStore::pending_group IndexStore::TakeGroup()
{
    pending_group group;
    group.files.swap(fPendingFiles);
    group.records.swap(fPendingRecords);
    return group;
}

status_t IndexStore::CommitGroup(pending_group* group)
{
    assert(MayWriteGroup());
    const std::vector<pending_file>& files = group->files;
    // Under the write lock from here: what a file holds cannot change
    // unseen between reading it and storing it, but by a writer whose own
    // flush comes after this one and checks again.
    SqliteTransaction transaction(&fDatabase, SqliteTransaction::key_checks::off);
    status_t status = transaction.Status();
    int64_t version = fDataVersion;
    uint64_t snapshot = fDataVersionSnapshot;
    if (status == B_OK)
        status = TakeSnapshot(&version, &snapshot);
    if (status == B_OK) {
        std::vector<file_state> states = CheckFiles(files, version != fDataVersion,
                                                     &group->records);
        status = WriteGroup(files, states, group->records);
    }
    if (status == B_OK)
        status = fCountFlush->Run();
    if (status == B_OK)
        status = transaction.Commit();
    // Under the write lock nobody committed between the version read and
    // this commit. After a failure the old version stays, and the next
    // flush checks what another process may have done meanwhile.
    if (status == B_OK) {
        fDataVersion = version;
        fDataVersionSnapshot = snapshot;
    }
    if (fFirstFailure == B_OK)
        fFirstFailure = status;
    fGroupsEnded++;
    return status;
}

// The writer writes the group handed to it, the owner only while the
// writer has none.
bool IndexStore::MayWriteGroup() const
{
    std::lock_guard lock(fWriterLock);
    if (fWriter.joinable() && std::this_thread::get_id() == fWriter.get_id())
        return fGroupInWriting.has_value();
    return OnOwnerThread() && !fGroupInWriting;
}

status_t IndexStore::ReadDataVersion(int64_t* version)
{
    SqliteStatement query(fDatabase, "PRAGMA data_version");
    if (query.Next())
        *version = query.Integer(0);
    return query.Status();
}

// The count goes up after the version is read, with release order, and
// Snapshots loads it with acquire order. Every increment is a
// read-modify-write, so it continues the release sequence of each one
// before it: a thread whose load gives n or more synchronizes with the
// n-th increment, and the n-th read of the version happens before what
// that thread does after the load, and before the work it then hands to a
// worker through the work queue's lock (the worker's read of a file).
status_t IndexStore::TakeSnapshot(int64_t* version, uint64_t* snapshot)
{
    status_t status = ReadDataVersion(version);
    if (status == B_OK)
        *snapshot = fSnapshots.fetch_add(1, std::memory_order_release) + 1;
    return status;
}

// This group's version, read under the write lock, shows every commit of
// another process since the version of fDataVersion (othersCommitted),
// and none comes between it and this group's commit. A commit between a
// value's read and fDataVersion's version is seen only in the file: a
// value read after that version was (its count at least the version's
// number, TakeSnapshot) is stored as noted when nobody else committed,
// one read before is checked. (A group counted when it ended, or when
// it was taken, would not do: a note may be told while the group before
// it waits for the lock, and a group taken before a read may read its
// version after it.)
bool IndexStore::NeedsCheck(const pending_file& file, bool othersCommitted) const
{
    return othersCommitted || file.readAfter < fDataVersionSnapshot;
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
            if (NeedsCheck(files[current], othersCommitted))
                states[current] = Locate(files[current], &node);
        }
        if (states[current] == file_state::present)
            record.value = LiveValue(record, *node);
        else if (states[current] == file_state::gone)
            record.value = {};
    }
    return states;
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

// In the order of the tables' keys, so that the pages of the B-trees are
// visited once each and in order; of two records with one key the later
// stays.
status_t IndexStore::WriteGroup(const std::vector<pending_file>& files,
                                const std::vector<file_state>& states,
                                const std::vector<pending_record>& records)
{
    std::vector<size_t> order(files.size());
    for (size_t i = 0; i < order.size(); i++)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        return std::pair(files[a].volumeId, files[a].inode)
               < std::pair(files[b].volumeId, files[b].inode);
    });
    std::vector<const pending_file*> kept;
    kept.reserve(order.size());
    for (size_t i : order) {
        if (states[i] != file_state::gone)
            kept.push_back(&files[i]);
    }
    std::vector<keyed_record> last = LastOfEachKey(RecordsInKeyOrder(files, order, records));
    fBatchesNew = true;
    status_t status = CheckReferences(kept, last);
    if (status == B_OK)
        status = WriteFiles(kept);
    if (status == B_OK)
        status = WriteEntries(last);
    return status;
}

// What the foreign keys would check, which the group's transaction
// leaves unchecked: the volume of each file written and the index of each
// value stored are there, as they stay until the commit under the write
// lock. A group without them fails as a failed check would have.
status_t IndexStore::CheckReferences(const std::vector<const pending_file*>& files,
                                     const std::vector<keyed_record>& records)
{
    std::vector<int64_t> volumes;
    for (const pending_file* file : files) {
        if (std::find(volumes.begin(), volumes.end(), file->volumeId) == volumes.end())
            volumes.push_back(file->volumeId);
    }
    std::vector<int64_t> indices;
    for (const keyed_record& record : records) {
        if (!std::holds_alternative<std::monostate>(*record.value)
            && (indices.empty() || indices.back() != record.indexId))
            indices.push_back(record.indexId);
    }
    status_t status = B_OK;
    for (size_t i = 0; status == B_OK && i < volumes.size(); i++)
        status = ExpectRow(fVolumeExists.get(), volumes[i]);
    for (size_t i = 0; status == B_OK && i < indices.size(); i++)
        status = ExpectRow(fIndexExists.get(), indices[i]);
    return status;
}

status_t IndexStore::ExpectRow(SqliteStatement* query, int64_t id)
{
    query->Bind(1, id);
    bool found = query->Next();
    status_t status = query->Status();
    query->Reset();
    if (status == B_OK && !found)
        status = statusFromErrno(EIO);
    return status;
}

// While the group's batches have had new rows, the next one is tried
// with `insert`, which writes only those; when some of its rows were
// there already, `upsert` writes the batch again, and after a batch with
// no new row at all it takes the rest of this group's batches alone. (A
// group of new files may begin with the last file of the group before.)
// Both bound by `bind`.
status_t IndexStore::RunBatch(SqliteStatement* insert, SqliteStatement* upsert,
                              const std::function<void(SqliteStatement*)>& bind)
{
    if (fBatchesNew) {
        bind(insert);
        status_t status = insert->Run();
        int64_t inserted = fDatabase.Changes();
        if (status != B_OK || inserted == static_cast<int64_t>(kRowsPerStatement))
            return status;
        fBatchesNew = inserted > 0;
    }
    bind(upsert);
    return upsert->Run();
}

namespace {

// `items` in the order of `key(item)` (below `keys`), those of one key in
// the order they came: a counting sort, for keys that are few or dense.
template <typename Key>
std::vector<size_t> sortedByKey(const std::vector<size_t>& items, size_t keys, Key key)
{
    std::vector<size_t> next(keys + 1, 0);
    for (size_t item : items)
        next[key(item) + 1]++;
    for (size_t k = 0; k < keys; k++)
        next[k + 1] += next[k];
    std::vector<size_t> sorted(items.size());
    for (size_t item : items)
        sorted[next[key(item)]++] = item;
    return sorted;
}

}  // namespace

// By file in `order` (the files by volume and inode), then by index: the
// records by index and inode, those of one key in the order noted, with
// their keys beside them, so that what follows reads them in turn. A
// group holds the records of thousands of files in a few indices, which
// two counting sorts order without comparing a pair.
std::vector<IndexStore::keyed_record> IndexStore::RecordsInKeyOrder(
    const std::vector<pending_file>& files, const std::vector<size_t>& order,
    const std::vector<pending_record>& records)
{
    std::vector<size_t> rank(order.size());
    for (size_t i = 0; i < order.size(); i++)
        rank[order[i]] = i;
    // The records of a file come in about the same order of indices as
    // those of the file before, so the index last met is tried first.
    std::vector<int64_t> ids;
    std::vector<size_t> index(records.size());
    size_t last = 0;
    for (size_t i = 0; i < records.size(); i++) {
        int64_t id = records[i].indexId;
        if (last >= ids.size() || ids[last] != id) {
            last = static_cast<size_t>(std::find(ids.begin(), ids.end(), id) - ids.begin());
            if (last == ids.size())
                ids.push_back(id);
        }
        index[i] = last;
    }
    std::vector<size_t> idOrder(ids.size());
    for (size_t i = 0; i < idOrder.size(); i++)
        idOrder[i] = i;
    std::sort(idOrder.begin(), idOrder.end(), [&](size_t a, size_t b) { return ids[a] < ids[b]; });
    std::vector<size_t> idRank(ids.size());
    for (size_t i = 0; i < idOrder.size(); i++)
        idRank[idOrder[i]] = i;

    std::vector<size_t> noted(records.size());
    for (size_t i = 0; i < noted.size(); i++)
        noted[i] = i;
    std::vector<size_t> byFile = sortedByKey(noted, rank.size(),
                                             [&](size_t i) { return rank[records[i].file]; });
    std::vector<size_t> byKey = sortedByKey(byFile, ids.size(),
                                            [&](size_t i) { return idRank[index[i]]; });
    std::vector<keyed_record> sorted(byKey.size());
    for (size_t i = 0; i < byKey.size(); i++) {
        const pending_record& record = records[byKey[i]];
        sorted[i] = keyed_record{record.indexId, files[record.file].inode, &record.value};
    }
    return sorted;
}

// Of the records of one key, adjacent in key order, the last.
std::vector<IndexStore::keyed_record> IndexStore::LastOfEachKey(
    std::vector<keyed_record> sorted)
{
    size_t kept = 0;
    for (size_t i = 0; i < sorted.size(); i++) {
        bool followed = i + 1 < sorted.size() && sorted[i + 1].indexId == sorted[i].indexId
                        && sorted[i + 1].inode == sorted[i].inode;
        if (!followed)
            sorted[kept++] = sorted[i];
    }
    sorted.resize(kept);
    return sorted;
}

// Whole batches through the statement of many rows, the rest one by one.
status_t IndexStore::WriteFiles(const std::vector<const pending_file*>& files)
{
    size_t i = 0;
    status_t status = B_OK;
    for (; status == B_OK && files.size() - i >= kRowsPerStatement; i += kRowsPerStatement) {
        status = RunBatch(fInsertFiles.get(), fUpsertFiles.get(), [&](SqliteStatement* statement) {
            for (size_t row = 0; row < kRowsPerStatement; row++)
                BindFile(statement, row, *files[i + row]);
        });
    }
    for (; status == B_OK && i < files.size(); i++) {
        BindFile(fUpsertFile.get(), 0, *files[i]);
        status = fUpsertFile->Run();
    }
    return status;
}

// Each key has one record here, so the upserts and the erasures go in
// batches of their own, each in key order: the upserts of any indices
// together, the erasures of one index at a time.
status_t IndexStore::WriteEntries(const std::vector<keyed_record>& records)
{
    std::vector<const keyed_record*> upserts;
    std::vector<const keyed_record*> erasures;
    upserts.reserve(kRowsPerStatement);
    erasures.reserve(kRowsPerStatement);
    status_t status = B_OK;
    for (size_t i = 0; status == B_OK && i < records.size(); i++) {
        const keyed_record* record = &records[i];
        if (!std::holds_alternative<std::monostate>(*record->value)) {
            upserts.push_back(record);
            if (upserts.size() == kRowsPerStatement)
                status = WriteUpserts(&upserts);
            continue;
        }
        if (!erasures.empty() && erasures.front()->indexId != record->indexId)
            status = WriteErasures(&erasures);
        erasures.push_back(record);
        if (status == B_OK && erasures.size() == kRowsPerStatement)
            status = WriteErasures(&erasures);
    }
    if (status == B_OK)
        status = WriteUpserts(&upserts);
    if (status == B_OK)
        status = WriteErasures(&erasures);
    return status;
}

// Writes and empties `upserts`: a whole batch in one statement, fewer one
// by one. The texts are bound where they lie, and the folded forms kept
// here until the statement has run.
status_t IndexStore::WriteUpserts(std::vector<const keyed_record*>* upserts)
{
    std::optional<std::string> folded[kRowsPerStatement];
    status_t status = B_OK;
    if (upserts->size() == kRowsPerStatement) {
        status = RunBatch(fInsertEntries.get(), fUpsertEntries.get(),
                          [&](SqliteStatement* statement) {
            for (size_t row = 0; row < kRowsPerStatement; row++)
                BindEntry(statement, row, *(*upserts)[row], &folded[row]);
        });
    } else {
        for (size_t i = 0; status == B_OK && i < upserts->size(); i++) {
            BindEntry(fUpsert.get(), 0, *(*upserts)[i], &folded[0]);
            status = fUpsert->Run();
        }
    }
    upserts->clear();
    return status;
}

// Writes and empties `erasures`, records of one index: the places of a
// batch that are left over repeat its first inode, which the IN list
// takes once.
status_t IndexStore::WriteErasures(std::vector<const keyed_record*>* erasures)
{
    if (erasures->empty())
        return B_OK;
    fEraseEntries->Bind(1, erasures->front()->indexId);
    for (size_t row = 0; row < kRowsPerStatement; row++) {
        const keyed_record* record = (*erasures)[row < erasures->size() ? row : 0];
        fEraseEntries->Bind(static_cast<int>(row) + 2, static_cast<int64_t>(record->inode));
    }
    erasures->clear();
    return fEraseEntries->Run();
}

void IndexStore::BindFile(SqliteStatement* statement, size_t row, const pending_file& file)
{
    int first = static_cast<int>(row * kFileColumns) + 1;
    statement->Bind(first, file.volumeId).Bind(first + 1, static_cast<int64_t>(file.inode))
        .BindUncopied(first + 2, file.path);
}

// A parameter left unbound is NULL: a folded form where the text is its
// own, or for a number.
void IndexStore::BindEntry(SqliteStatement* statement, size_t row, const keyed_record& record,
                           std::optional<std::string>* folded)
{
    int first = static_cast<int>(row * kEntryColumns) + 1;
    statement->Bind(first, record.indexId).Bind(first + 1, static_cast<int64_t>(record.inode));
    if (const std::string* text = std::get_if<std::string>(record.value)) {
        statement->BindUncopied(first + 2, *text);
        *folded = storedFoldedForm(*text);
        if (*folded)
            statement->BindUncopied(first + 3, **folded);
    } else {
        statement->Bind(first + 2, std::get<int64_t>(*record.value));
    }
}

void IndexStore::WriteGroupsInBackground()
{
    assert(OnOwnerThread());
    if (fWriter.joinable())
        return;
    try {
        fWriter = startQuietThread([this] { RunWriter(); });
    } catch (const std::system_error&) {
        // The groups are written on the noting thread, as without.
    }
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

// Waits while the writer has a group: at most one is in writing while the
// next one fills.
void IndexStore::HandToWriter(pending_group group)
{
    std::unique_lock lock(fWriterLock);
    fWriterChanged.wait(lock, [this] { return !fGroupInWriting; });
    fGroupInWriting = std::move(group);
    fWriterChanged.notify_all();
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
