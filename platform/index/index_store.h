// The index store: attribute indices of volumes (volume.h) and what they
// index, in an SQLite file; the tool's own is $XDG_DATA_HOME/stampel/
// index.sqlite (fs_index.h).
//
// An index is real: once a volume has an index of a name, every attribute
// of that name and the index's type that BNode writes on that volume is
// recorded (inode, canonical path at write time, value: the text of a
// CSTR without its NUL, the number of a LONG), and removing the attribute,
// or writing it with another type, removes the record. As on BFS,
// attributes written before the index was made are not in it, and a file
// that is deleted or renamed keeps its record until it is written again.
//
// Records wait in memory and are written in groups, each one transaction,
// at the latest when the store is closed: a process that is killed loses
// its last group and leaves the store as the previous commit left it.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "platform/index/volume.h"
#include "platform/query/index_check.h"
#include "platform/query/planner.h"
#include "platform/sqlite/sqlite_db.h"
#include "platform/storage/attribute_hooks.h"
#include "platform/support/constants.h"
#include "platform/support/status.h"

// A file that an index names: its inode, and its canonical path when its
// attribute was written.
struct indexed_file {
    uint64_t inode;
    std::string path;
};

// One index of a volume, as listVolumeIndices gives it.
struct index_summary {
    std::string name;
    type_code type;      // B_STRING_TYPE or B_INT32_TYPE
    int64_t entryCount;  // how many files it holds a value for
};

// An index store file. The functions of fs_index.h use one per process;
// tests and tools may open their own.
class IndexStore {
public:
    IndexStore() = default;
    // Writes the waiting records.
    ~IndexStore();
    IndexStore(const IndexStore&) = delete;
    IndexStore& operator=(const IndexStore&) = delete;

    // Opens the store at `path`; with `create`, makes it and its folder
    // when missing. B_OK or why not (see SqliteDatabase::Open).
    status_t Open(const std::string& path, bool create);
    bool IsOpen() const;

    // Adds index `name` of `type` to `volume`: B_OK, B_FILE_EXISTS when
    // the volume has an index of that name, EINVAL for a type other than
    // B_STRING_TYPE and B_INT32_TYPE or a name that is empty or not shorter
    // than B_ATTR_NAME_LENGTH, else why it could not be stored.
    status_t CreateIndex(const volume_key& volume, const char* name, type_code type);
    // Fills `indices` as listVolumeIndices does, for `volume`.
    status_t ListIndices(const volume_key& volume, std::vector<index_summary>* indices);

    // Sets `volumes` to the volumes that have indices, in the order they
    // got their first one.
    void ListVolumes(std::vector<volume_key>* volumes) const;
    // Sets `indices` to the name and type of every index of `volume`.
    void IndexTypes(const volume_key& volume, query::indexed_attributes* indices) const;
    // Appends to `files` the files that `scan` (of an index of `volume`)
    // yields: their entries lie within its bounds, read with one
    // statement that takes the bounds as bound parameters, and their
    // stored values pass its filter. This process's waiting records are
    // written first. B_OK, or why the store could not be read.
    status_t Scan(const volume_key& volume, const query::index_scan& scan,
                  std::vector<indexed_file>* files);
    // Removes every record of file `inode` of `volume`, which is gone or
    // is another file now. B_OK, or why not.
    status_t ForgetFile(const volume_key& volume, uint64_t inode);

    // Notes that attribute `name` of `node` was written with `type` and
    // `size` bytes of `data`, or was removed; recorded when the store
    // indexes the name on the node's volume, which is looked up (its
    // folder's canonical path) only when some volume indexes `name`.
    void NoteWrite(const node_identity& node, const char* name, type_code type,
                   const void* data, size_t size);
    void NoteRemoval(const node_identity& node, const char* name);
    // Writes the waiting records in one transaction; B_OK, or why they
    // were dropped.
    status_t Flush();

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
        uint64_t inode;
        std::string path;
    };
    struct pending_record {
        int64_t indexId;
        size_t file;  // in fPendingFiles
        indexed_value value;
    };
    // The node last written, with its canonical path and volume.
    struct file_identity {
        std::string nodePath;
        uint64_t device;
        uint64_t inode;
        std::string canonicalPath;
        volume_key volume;
    };

    status_t LoadIndices();
    const cached_index* FindIndex(const volume_key& volume, const std::string& name) const;
    const cached_index* IndexFor(const node_identity& node, const char* name,
                                 const file_identity** file);
    bool IsIndexedAnywhere(const char* name) const;
    const file_identity* Identify(const node_identity& node);
    std::string CanonicalPath(const std::string& path);
    void Add(const cached_index& index, const file_identity& file, indexed_value value);
    status_t WriteFile(const pending_file& file);
    status_t WriteRecord(const pending_record& record, uint64_t inode);
    void ForgetStatements();

    SqliteDatabase fDatabase;
    std::unique_ptr<SqliteStatement> fUpsertFile;
    std::unique_ptr<SqliteStatement> fUpsert;
    std::unique_ptr<SqliteStatement> fErase;
    std::vector<cached_index> fIndices;
    std::vector<pending_file> fPendingFiles;
    std::vector<pending_record> fPending;
    std::chrono::steady_clock::time_point fOldestPending;
    file_identity fLastFile;
    bool fLastFileKnown = false;
    std::string fLastFolder;
    std::string fLastCanonicalFolder;
};
