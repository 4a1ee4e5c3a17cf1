// The index store: attribute indices of volumes (volume.h) and what they
// index, in an SQLite file; the tool's own is $XDG_DATA_HOME/stampel/
// index.sqlite (fs_index.h).
//
// An index is real: once a volume has an index of a name, every attribute
// of that name and the index's type that BNode writes or finds on that
// volume is recorded (inode, canonical path, value: the text of a CSTR
// without its NUL, with its folded form where that differs, the number
// of a LONG), and removing the attribute,
// finding it absent, or writing it with another type, removes the record.
// As on BFS, attributes written before the index was made are not in it,
// until a run reads or writes them; a file that is deleted or renamed
// keeps its record until it is read or written again.
//
// Records wait in memory and are written in groups of tens of thousands,
// in key order, each one transaction under the store's write lock, at the
// latest when the store is closed; on request on a thread of the store's
// own, one group at a time, while the next one fills.
// When another process wrote a group since this one opened the store or
// wrote its last (each group counts itself in the store), each record is
// checked in that transaction against the file: its attribute is read
// again, through the node's descriptor while the node is still open, else
// through the recorded path when that still leads to the recorded inode,
// and what the file holds then is stored; a file that is gone, or whose
// path leads to another inode, gets the record's entry erased. So is a
// record whose value was read before that opening or last group read the
// store's version (Snapshots), which a note held back on another thread
// may be. Without either, no other writer's change can have come between
// a note's read and this group (a writer's own group comes after its
// change, and checks then if this one came first), and the values noted
// are stored as they are. So no interleaving of writers leaves an entry
// that a file contradicts. A process that is killed loses its last group
// and leaves the store as the previous commit left it; the next run that
// reads the attributes puts the entries back.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <variant>
#include <vector>

#include "platform/index/volume.h"
#include "platform/query/index_check.h"
#include "platform/query/planner.h"
#include "platform/sqlite/sqlite_db.h"
#include "platform/storage/attribute_hooks.h"
#include "platform/storage/descriptors.h"
#include "platform/support/constants.h"
#include "platform/support/status.h"

// A file that an index names: its inode, and its canonical path when its
// attribute was written.
struct indexed_file {
    uint64_t inode;
    std::string path;
};

// The folded form of a text value (query::foldText) that the store keeps
// beside it for queries without regard to case or accents; nothing when
// the text folds to itself.
std::optional<std::string> storedFoldedForm(std::string_view text);

// The version of the store's schema that this release makes and reads.
size_t indexStoreSchemaVersion();

// What a sync found of a file it decided and left unchanged (stampel-attr
// sync): the file's status-change time then, in nanoseconds, whether it
// holds a value set by hand, and the path of its record as its
// storedPathHash. Kept beside the file's record, as long as that stays
// where it was (see kSchemaVersion4).
struct file_stamp {
    int64_t changedNanoseconds;
    bool kept;
    uint64_t pathHash;
};

// A stamp to keep for file `inode`, whose record must be at the path of
// `stamp.pathHash`.
struct kept_stamp {
    uint64_t inode;
    file_stamp stamp;
};

// The 64-bit FNV-1a hash of `path`, as a stamp holds the path of its
// file's record: a stamp is loaded for every file of a volume at once,
// and the paths themselves would cost that load most of its time.
uint64_t storedPathHash(std::string_view path);

// One index of a volume, as listVolumeIndices gives it.
struct index_summary {
    std::string name;
    type_code type;      // B_STRING_TYPE or B_INT32_TYPE
    int64_t entryCount;  // how many files it holds a value for
};

// An index store file. The functions of fs_index.h use one per process;
// tests and tools may open their own.
//
// One thread owns a store: the one that made it, which alone may call its
// functions (but GroupsEnded and Snapshots); the background writer uses
// the database only for the group handed to it. Builds with assertions
// check both at the entry points.
class IndexStore {
public:
    IndexStore() = default;
    // Writes the waiting records, and ends the background writer.
    ~IndexStore();
    IndexStore(const IndexStore&) = delete;
    IndexStore& operator=(const IndexStore&) = delete;

    // Opens the store at `path`; with `create`, makes it and its folder
    // when missing. B_OK or why not (see SqliteDatabase::Open).
    status_t Open(const std::string& path, bool create);
    // Opens the existing store at `path` that this process may read but
    // not write, for scans and listings; every write to it (a group of
    // notes, an index, forgetting files) then fails with EROFS. B_OK or
    // why not (see SqliteDatabase::OpenForReading).
    status_t OpenForReading(const std::string& path);
    bool IsOpen() const;

    // Adds index `name` of `type` to `volume`: B_OK, B_FILE_EXISTS when
    // the volume has an index of that name, EINVAL for a type other than
    // B_STRING_TYPE and B_INT32_TYPE or a name that is empty or not shorter
    // than B_ATTR_NAME_LENGTH, else why it could not be stored.
    status_t CreateIndex(const volume_key& volume, const char* name, type_code type);
    // Fills `indices` as listVolumeIndices does, for `volume`, each count
    // leaving out the entries of the files `uncounted` (inodes of the
    // volume).
    status_t ListIndices(const volume_key& volume, const std::vector<uint64_t>& uncounted,
                         std::vector<index_summary>* indices);
    // Sets `files` to every file recorded on `volume`; this process's
    // waiting records are written first. B_OK, or why the store could not
    // be read.
    status_t ListFiles(const volume_key& volume, std::vector<indexed_file>* files);

    // Sets `volumes` to the volumes that have indices, in the order they
    // got their first one.
    void ListVolumes(std::vector<volume_key>* volumes) const;
    // Sets `indices` to the name and type of every index of `volume`.
    void IndexTypes(const volume_key& volume, query::indexed_attributes* indices) const;
    // Sets `names` to the names that some volume indexes, each once, sorted.
    void IndexedNames(std::vector<std::string>* names) const;
    // Appends to `files` the files that `scan` (of an index of `volume`)
    // yields: their entries lie within its bounds, read with one
    // statement that takes the bounds as bound parameters, and their
    // stored values pass its filter. This process's waiting records are
    // written first. `stop` is asked before each stored value is
    // filtered: EINTR, with part of the files, once it says so; else
    // B_OK, or why the store could not be read.
    status_t Scan(const volume_key& volume, const query::index_scan& scan,
                  const std::function<bool()>& stop, std::vector<indexed_file>* files);
    // Sets `files` to the files recorded on `volume` at or below the
    // canonical path `folder` (isAtOrBelow), but those of the inodes in
    // `left`, read as one range of the stored paths; waiting records are
    // written first. B_OK, or why the store could not be read
    // (index_store_sync.cpp, as the three below).
    status_t ListFilesBelow(const volume_key& volume, const std::string& folder,
                            const std::unordered_set<uint64_t>& left,
                            std::vector<indexed_file>* files);
    // Adds to `stamps` (by inode) every stamp of `volume`; the store
    // keeps one only while its file's record is at the stamp's path.
    // B_OK, or why the store could not be read.
    status_t LoadStamps(const volume_key& volume,
                        std::unordered_map<uint64_t, file_stamp>* stamps);
    // Keeps `stamps` on `volume` (each replacing the one before) where the
    // file's record is at the stamp's path, and drops those of the inodes
    // `dropped`, in one transaction. B_OK, or why not.
    status_t KeepStamps(const volume_key& volume, const std::vector<kept_stamp>& stamps,
                        const std::vector<uint64_t>& dropped);
    // Drops every stamp of `volume`. B_OK, or why not.
    status_t DropStamps(const volume_key& volume);

    // Removes every record of the files `gone` of `volume`, found gone or
    // other files now at their paths, in one transaction: each only while
    // its record is still at the path found so, since another process may
    // have recorded the file at its new path meanwhile. B_OK, or why not.
    status_t ForgetFiles(const volume_key& volume, const std::vector<indexed_file>& gone);

    // Notes that attribute `name` of `node` holds `type` and `size` bytes
    // of `data`, or holds no typed value (attribute_hooks.h); recorded when
    // the store indexes the name on the node's volume, which is looked up
    // only when some volume indexes `name` (by the node's canonical path,
    // or its folder's when a node made from a path has none). The value
    // was read on this thread just now (the attribute hooks note as they
    // read); while the background writer runs, its file is checked at the
    // flush in any case, since the writer may have read the version
    // between the read and the note.
    void NoteValue(const node_identity& node, const char* name, type_code type,
                   const void* data, size_t size);
    void NoteAbsence(const node_identity& node, const char* name);
    // The same for a value read, perhaps on another thread, after
    // Snapshots() had given `readAfter` on the calling thread.
    void NoteValue(const node_identity& node, const char* name, type_code type,
                   const void* data, size_t size, uint64_t readAfter);
    void NoteAbsence(const node_identity& node, const char* name, uint64_t readAfter);
    // The notes of one piece of work made into records on the thread that
    // did it, for this thread to take in at once (AddPrepared): finding
    // each file and its volume's index and converting each value is then
    // that thread's work.
    class prepared_notes;
    // On any thread, while no index is made and the store is not opened
    // again meanwhile: makes the note into a record of `notes` as NoteValue
    // and NoteAbsence make it into a waiting one.
    void PrepareValue(prepared_notes* notes, const node_identity& node, const char* name,
                      type_code type, const void* data, size_t size) const;
    void PrepareAbsence(prepared_notes* notes, const node_identity& node, const char* name) const;
    // Takes the records of `notes` (left empty) into the waiting ones, as
    // their notes told one by one with `readAfter` would be.
    void AddPrepared(prepared_notes* notes, uint64_t readAfter);
    // Checks and writes the waiting records in one transaction, after the
    // group in writing in the background; B_OK, or why they were dropped.
    status_t Flush();
    // From now on, a group that fills while notes come is written on a
    // thread of the store's own while the notes go on (the caller's other
    // work then overlaps the writing), and every call that uses the
    // database waits for the group in writing first; the notes and the
    // calls that read only the indices kept in memory (ListVolumes,
    // IndexTypes, IndexedNames) go on meanwhile, as the writer only reads
    // those and they change only in calls that wait (Open, CreateIndex).
    // Groups are half as large, so that a kill still loses no more records
    // than one group of a store without it. For a run whose one thread
    // tells the notes of many workers; without a thread to be had, groups
    // are written as before.
    void WriteGroupsInBackground();
    // Records a group holds when it is written; half as many with the background writer.
    static constexpr size_t kGroupRecords = 262144;
    // For the end of a run: flushes, then, when the run left a long
    // write-ahead log, copies it into the store and empties it if no other
    // process uses the store at that moment, or copies what it can without
    // waiting (SqliteDatabase::CheckpointIfIdle); returns what the flush
    // returned.
    status_t Finish();
    // The first failure of a flush since the store was opened, also of
    // the flushes that a note or ListIndices made or that were written in
    // the background; B_OK when none failed.
    status_t FirstFailure() const;
    // How many groups this store has ended writing since it was made,
    // failed ones too. Any thread may ask.
    uint64_t GroupsEnded() const;
    // How many times this store has read the store's version that its
    // checks start from (at the opening, and at each group under the
    // write lock): a value read after a thread got n here was read after
    // the n-th of them. For the notes of a value read before they are
    // told (NoteValue with `readAfter`). Any thread may ask.
    uint64_t Snapshots() const;

private:
    struct cached_index {
        int64_t id;
        int64_t volumeId;  // the store's own id of the volume
        volume_key volume;
        std::string name;
        type_code type;
    };
    // What a write leaves in the index: a text, a number, or no entry.
    using indexed_value = std::variant<std::monostate, std::string, int64_t>;
    struct pending_file {
        int64_t volumeId;
        uint64_t device;
        uint64_t inode;
        std::string path;
        std::weak_ptr<NodeHandle> node;  // while the node is still open
        uint64_t readAfter;              // the lowest of its notes (Snapshots)
    };
    struct pending_record {
        int64_t indexId;
        size_t file;          // in fPendingFiles
        indexed_value value;  // as noted: stored when the file cannot be read
    };
    // A record as a group writes it: its key, and its value where it lies.
    struct keyed_record {
        int64_t indexId;
        uint64_t inode;
        const indexed_value* value;
    };
    struct pending_group {
        std::vector<pending_file> files;
        std::vector<pending_record> records;
    };
    // The node last noted, with its canonical path and volume.
    struct file_identity {
        std::string nodePath;
        uint64_t device;
        uint64_t inode;
        std::string canonicalPath;
        volume_key volume;
    };
    // What a flush finds of a pending file.
    enum class file_state {
        present,     // the recorded inode, to be read
        gone,        // its path names nothing, or another inode
        asNoted,     // not checked, or it cannot be: the noted values stand
    };

    // The catalogue (index_store.cpp).
    void ForgetStatements();
    status_t PrepareOpened();
    bool OnOwnerThread() const;
    status_t LoadIndices();
    const cached_index* FindIndex(const volume_key& volume, std::string_view name) const;
    bool IsIndexedAnywhere(const char* name) const;
    const cached_index* IndexWithId(int64_t id) const;
    // The folder last resolved for a node made from a path, and its
    // canonical path.
    struct resolved_folder {
        std::string path;
        std::string canonical;
    };
    // The node last identified, kept while `known`, and the folder last
    // resolved: the owner's, and each prepared_notes' own.
    struct identity_cache {
        file_identity* last;
        bool* known;
        resolved_folder* folder;
    };
    // The notes (index_store_notes.cpp).
    const cached_index* IndexFor(const node_identity& node, const char* name,
                                 const identity_cache& cache) const;
    static const file_identity* Identify(const node_identity& node, const identity_cache& cache);
    static std::string CanonicalPath(const std::string& path, resolved_folder* folder);
    static indexed_value ValueFor(type_code indexType, type_code type, const void* data,
                                  size_t size);
    uint64_t ReadHereNow() const;
    uint64_t ReadAfterFor(uint64_t readAfter);
    static void Append(std::vector<pending_file>* files, std::vector<pending_record>* records,
                       const cached_index& index, const file_identity& file,
                       const std::shared_ptr<NodeHandle>& node, indexed_value value,
                       uint64_t readAfter);
    void Add(const cached_index& index, const file_identity& file,
             const std::shared_ptr<NodeHandle>& node, indexed_value value, uint64_t readAfter);
    void HandOnFullGroup(std::chrono::steady_clock::time_point now);
    // The groups and their writer (index_store_writer.cpp).
    pending_group TakeGroup();
    status_t CommitGroup(pending_group* group);
    bool MayWriteGroup() const;
    status_t ReadDataVersion(int64_t* version);
    status_t TakeSnapshot(int64_t* version, uint64_t* snapshot);
    bool NeedsCheck(const pending_file& file, bool othersCommitted) const;
    std::vector<file_state> CheckFiles(const std::vector<pending_file>& files,
                                       bool othersCommitted,
                                       std::vector<pending_record>* records);
    file_state Locate(const pending_file& file, std::shared_ptr<NodeHandle>* node);
    indexed_value LiveValue(const pending_record& record, const NodeHandle& node);
    status_t WriteGroup(const std::vector<pending_file>& files,
                        const std::vector<file_state>& states,
                        const std::vector<pending_record>& records);
    static std::vector<keyed_record> RecordsInKeyOrder(const std::vector<pending_file>& files,
                                                       const std::vector<size_t>& order,
                                                       const std::vector<pending_record>& records);
    static std::vector<keyed_record> LastOfEachKey(std::vector<keyed_record> sorted);
    status_t CheckReferences(const std::vector<const pending_file*>& files,
                             const std::vector<keyed_record>& records);
    static status_t ExpectRow(SqliteStatement* query, int64_t id);
    status_t RunBatch(SqliteStatement* insert, SqliteStatement* upsert,
                      const std::function<void(SqliteStatement*)>& bind);
    status_t WriteFiles(const std::vector<const pending_file*>& files);
    status_t WriteEntries(const std::vector<keyed_record>& records);
    status_t WriteUpserts(std::vector<const keyed_record*>* upserts);
    status_t WriteErasures(std::vector<const keyed_record*>* erasures);
    static void BindFile(SqliteStatement* statement, size_t row, const pending_file& file);
    static void BindEntry(SqliteStatement* statement, size_t row, const keyed_record& record,
                          std::optional<std::string>* folded);
    void RunWriter();
    void HandToWriter(pending_group group);
    void AwaitWriter() const;
    void EndWriter();

    std::thread::id fOwner = std::this_thread::get_id();
    SqliteDatabase fDatabase;
    // Rows a statement of many writes (fUpsertFiles, fUpsertEntries) takes,
    // and inodes an erasure (fEraseEntries): a group is mostly written in
    // such batches, which SQLite runs for less than their rows one by one
    // (fUpsertFile, fUpsert).
    static constexpr size_t kRowsPerStatement = 32;
    static constexpr size_t kFileColumns = 3;   // volume, inode, path
    static constexpr size_t kEntryColumns = 4;  // index_id, inode, value, folded
    std::unique_ptr<SqliteStatement> fUpsertFile;
    std::unique_ptr<SqliteStatement> fUpsertFiles;
    std::unique_ptr<SqliteStatement> fInsertFiles;
    std::unique_ptr<SqliteStatement> fUpsert;
    std::unique_ptr<SqliteStatement> fUpsertEntries;
    std::unique_ptr<SqliteStatement> fInsertEntries;
    std::unique_ptr<SqliteStatement> fIndexExists;
    std::unique_ptr<SqliteStatement> fVolumeExists;
    std::unique_ptr<SqliteStatement> fEraseEntries;
    std::unique_ptr<SqliteStatement> fCountFlush;
    // While the batches of the group in writing have had new rows: the
    // next one is tried with the statement that only inserts (RunBatch).
    bool fBatchesNew = true;
    std::vector<cached_index> fIndices;
    std::vector<pending_file> fPendingFiles;
    std::vector<pending_record> fPendingRecords;
    std::chrono::steady_clock::time_point fOldestPending;
    status_t fFirstFailure = B_OK;
    std::atomic<uint64_t> fGroupsEnded{0};
    // The background writer: the thread (when WriteGroupsInBackground got
    // one), and the one group it writes, which the lock guards; the
    // thread waiting for the group to end, and the writer for the next,
    // wait on fWriterChanged. While a group is in writing the writer alone
    // uses the database and the failure and version it keeps.
    std::thread fWriter;
    mutable std::mutex fWriterLock;
    mutable std::condition_variable fWriterChanged;
    std::optional<pending_group> fGroupInWriting;
    bool fWriterEnding = false;
    // PRAGMA data_version when this process opened the store or last
    // committed: it changes with every commit of another process. Its
    // number among the versions read (Snapshots), and their count.
    int64_t fDataVersion = 0;
    uint64_t fDataVersionSnapshot = 0;
    std::atomic<uint64_t> fSnapshots{0};
    // The note that opened the store may tell of a value read before the
    // version was: its file is checked in any case.
    bool fCheckNextNote = false;
    file_identity fLastFile;
    bool fLastFileKnown = false;
    resolved_folder fLastFolder;
};

// The records of one piece of work's notes, with the identity of the node
// they were last of, in the order noted.
class IndexStore::prepared_notes {
public:
    bool empty() const { return fRecords.empty(); }

private:
    friend class IndexStore;
    std::vector<pending_file> fFiles;
    std::vector<pending_record> fRecords;
    file_identity fLast;
    bool fLastKnown = false;
    resolved_folder fFolder;
};
