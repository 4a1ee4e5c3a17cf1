// The index calls the tool makes, over this process's index store,
// $XDG_DATA_HOME/stampel/index.sqlite (data_home.h): looked for on first
// use, which costs one stat when there is none, and written when the tool
// finishes (finishIndexUpdates) or, at the latest, when the process ends.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>
#include <string>
#include <unordered_set>
#include <vector>

#include "platform/index/index_store.h"
#include "platform/storage/attribute_hooks.h"
#include "platform/storage/descriptors.h"
#include "platform/support/constants.h"
#include "platform/support/status.h"

// Makes every typed attribute value that BNode writes or finds, and every
// attribute it removes or finds absent, from now on reach this process's
// store (through the storage layer's attribute hooks): recorded when its
// volume has an index of its name. Failures of the store are not the
// writer's: they are kept for finishIndexUpdates.
void connectIndexStore();

// Writes this process's waiting records now (and empties a long
// write-ahead log when no other process uses the store), and returns the
// first failure to keep the index in this run: the store could not be opened
// when a record was due (ENOTSUP for a store of a newer release, EUCLEAN
// for a damaged one, ...), or a group of records was dropped (EBUSY when
// other processes kept the store locked beyond the busy timeout, ENOSPC
// for a full disk, ...). B_OK when nothing failed, or there is no store.
// The tool calls it when its work is done (also when a signal stopped
// it) and reports the failure; the attributes themselves were written.
// The stamps kept meanwhile (keepFileStamp) are written after the records
// when none failed; a failure to write them is not the run's (the next
// sync reads those files again).
status_t finishIndexUpdates();

// For a run whose one thread tells the notes of many workers (the tools'
// FileJobs, tool/file_jobs.h): this process's store, when there is one,
// writes its groups on a thread of its own from now on
// (IndexStore::WriteGroupsInBackground).
void writeIndexInBackground();

// Creates index `name` of `type` (B_STRING_TYPE or B_INT32_TYPE) on volume
// `device` (an id from dev_for_path), making the index store when there
// is none; `flags` is unused. Returns 0, or -1 with errno set:
// B_FILE_EXISTS when the volume has an index of that name, whatever its
// type; EINVAL for another type, an empty name or one of
// B_ATTR_NAME_LENGTH bytes or more; ENODEV for an id dev_for_path did not
// give; else the system's errno (EUCLEAN for a damaged store, EBUSY when
// other processes kept it locked too long).
int fs_create_index(int32_t device, const char* name, type_code type, uint32_t flags);

// This process's store, opened when it exists (for reading only when this
// process may read it but not write it: its records are then missed, as
// finishIndexUpdates reports): null with `status` B_OK when there is none,
// null with the reason when it cannot be opened.
IndexStore* processIndexStore(status_t* status);

// Fills `indices` with the indices of volume `device` (an id from
// dev_for_path) in the order they were made, each with name, type and
// entry count; this process's waiting records are written first, so that
// they count, and only files still there count: each recorded file is
// looked at (one lstat), and those gone are forgotten, as a query forgets
// them. No store, or no index on the volume: B_OK and none. ENODEV
// for an id dev_for_path did not give; else why the store cannot be read.
status_t listVolumeIndices(int32_t device, std::vector<index_summary>* indices);

// Forgets the records of volume `device` (an id from dev_for_path) whose
// recorded path is `folder` (a canonical absolute path) or lies below it
// and whose file is gone, as listVolumeIndices forgets them (one lstat
// each), but for the inodes in `present`, which the caller has just found
// there; the records elsewhere on the volume are left as they are.
// Writes this process's waiting records first. No store: B_OK. ENODEV
// for an id dev_for_path did not give; else why the store could not be
// read or written.
status_t forgetGoneFilesBelow(int32_t device, const std::string& folder,
                              const std::unordered_set<uint64_t>& present);

// Adds to `stamps` (by inode) the stamps of the files of volume `device`
// (an id from dev_for_path) that a sync found unchanged
// (IndexStore::LoadStamps), read at once. No store: B_OK and none. ENODEV
// for an id dev_for_path did not give; else why the store could not be
// read.
status_t loadFileStamps(int32_t device, std::unordered_map<uint64_t, file_stamp>* stamps);

// Keeps `stamp` on volume `device` (an id from dev_for_path), or drops
// the stamp of file `inode`, once this process's waiting records are
// written: finishIndexUpdates writes the stamps after the records, and
// drops them unwritten when a record of this run failed or was missed, as
// a stamp then would vouch for an index that may not hold the file's
// values. Without a store nothing is kept.
void keepFileStamp(int32_t device, kept_stamp stamp);
void dropFileStamp(int32_t device, uint64_t inode);

// Drops the stamps of every file of volume `device` (an id from
// dev_for_path), for a run that puts the volume's records back from the
// files. No store: B_OK. ENODEV for an id dev_for_path did not give; else
// why the store could not be written.
status_t dropFileStamps(int32_t device);

// The attribute values that the nodes of one piece of work wrote or found,
// and the attributes they found absent, held back on the thread that did
// it (a worker of a run with --jobs, tool/file_jobs.h) to be told to this
// process's store by the thread that owns the store, in the order that a
// run on one thread tells them. They are made into the store's records on
// the working thread (IndexStore::PrepareValue), so that telling them is
// little more than a move.
class HeldIndexNotes {
public:
    // Made on the thread that owns the store, before the work: opens the
    // store when there is one and it is not open yet, as the first note
    // would. Without a store the notes are not kept.
    HeldIndexNotes();

    // For this process's attribute hooks (on the working thread): keeps
    // one note.
    void KeepValue(const node_identity& node, const char* name, type_code type,
                   const void* data, size_t size);
    void KeepAbsence(const node_identity& node, const char* name);

    // On the thread that owns the store, after the work: tells the store
    // of the notes in their order, as values read after the store's
    // count of versions read was what it was when this was made
    // (IndexStore::Snapshots): one read before the version that the
    // group it goes into starts from has its file checked then. Once.
    void Tell();

private:
    // The store open when this was made; null when there was none or it
    // could not be written, which a note then finds again when told.
    IndexStore* fStore = nullptr;
    IndexStore::prepared_notes fPrepared;
    bool fKept = false;
    bool fNoted = false;
    uint64_t fSnapshots = 0;  // IndexStore::Snapshots when the work began
};

// While it lives, the notes that this thread's nodes make go into `held`
// instead of to the store. One at a time on a thread.
class IndexNoteCapture {
public:
    explicit IndexNoteCapture(HeldIndexNotes* held);
    ~IndexNoteCapture();
    IndexNoteCapture(const IndexNoteCapture&) = delete;
    IndexNoteCapture& operator=(const IndexNoteCapture&) = delete;
};
