// This process's index store, and the hooks that bring BNode's writes to
// it.
#include "platform/index/fs_index.h"

#include <sys/stat.h>

#include <cerrno>
#include <map>
#include <string>
#include <utility>

#include "platform/index/volume.h"
#include "platform/sqlite/data_home.h"
#include "platform/storage/attribute_hooks.h"
#include "platform/support/path.h"

namespace {

constexpr const char* kStoreName = "index.sqlite";

// readOnly: open for scans and listings only, since this process may not
// write it; the records due are then missed, for the reason in `failure`.
enum class store_state { unknown, absent, open, readOnly, failed };

// The store of this process: looked for on first use, and written when
// the tool finishes or the process ends (its destructor runs with the
// other statics).
struct process_store {
    IndexStore store;
    store_state state = store_state::unknown;
    status_t failure = B_OK;    // why the store could not be opened (for writing)
    bool missedRecord = false;  // a record was due while it could not be
    // The stamps waiting for the records (keepFileStamp), by volume id.
    struct waiting_stamps {
        std::vector<kept_stamp> kept;
        std::vector<uint64_t> dropped;
    };
    std::map<int32_t, waiting_stamps> stamps;
};

process_store& processStore()
{
    static process_store instance;
    return instance;
}

bool isRefusedWrite(status_t status)
{
    return status == statusFromErrno(EACCES) || status == statusFromErrno(EPERM)
        || status == statusFromErrno(EROFS);
}

// One stat decides whether there is a store; none is made here. A store
// that this process may not write (another user's, a read-only mount)
// can still answer queries.
void openExistingStore(process_store* process)
{
    std::string path;
    struct stat info;
    if (dataFilePath(kStoreName, &path) != B_OK || stat(path.c_str(), &info) != 0) {
        process->state = store_state::absent;
        return;
    }
    process->failure = process->store.Open(path, false);
    if (process->failure == B_OK)
        process->state = store_state::open;
    else if (isRefusedWrite(process->failure) && process->store.OpenForReading(path) == B_OK)
        process->state = store_state::readOnly;
    else
        process->state = store_state::failed;
}

bool isReadable(const process_store& process)
{
    return process.state == store_state::open || process.state == store_state::readOnly;
}

// This process's store, opened on first use when it exists: open, absent or
// failed from then on.
process_store& openProcessStore()
{
    process_store& process = processStore();
    if (process.state == store_state::unknown)
        openExistingStore(&process);
    return process;
}

status_t createVolumeIndex(const volume_key& volume, const char* name, type_code type)
{
    process_store& process = processStore();
    if (process.state != store_state::open) {
        std::string path;
        status_t status = dataFilePath(kStoreName, &path);
        if (status == B_OK)
            status = process.store.Open(path, true);
        if (status != B_OK) {
            // A store open for reading was closed by the attempt.
            if (process.state == store_state::readOnly) {
                process.state = store_state::failed;
                process.failure = status;
            }
            return status;
        }
        process.state = store_state::open;
    }
    return process.store.CreateIndex(volume, name, type);
}

// errno for a failed status: the two storage codes stand for ENOENT and
// EEXIST, every other failure is a negated errno.
int errnoForStatus(status_t status)
{
    if (status == B_ENTRY_NOT_FOUND)
        return ENOENT;
    if (status == B_FILE_EXISTS)
        return EEXIST;
    return -status;
}

// The store that a record goes to, or null when there is none or it
// failed to open, which the record then shares.
IndexStore* storeForRecord()
{
    process_store& process = openProcessStore();
    if (process.state == store_state::failed || process.state == store_state::readOnly)
        process.missedRecord = true;
    return process.state == store_state::open ? &process.store : nullptr;
}

void recordValue(const node_identity& node, const char* name, type_code type, const void* data,
                 size_t size)
{
    if (IndexStore* store = storeForRecord())
        store->NoteValue(node, name, type, data, size);
}

void recordAbsence(const node_identity& node, const char* name)
{
    if (IndexStore* store = storeForRecord())
        store->NoteAbsence(node, name);
}

// The notes of a thread that holds them back; only the thread that owns
// the store touches the store.
thread_local HeldIndexNotes* tHeldNotes = nullptr;

void indexAttributeValue(const node_identity& node, const char* name, type_code type,
                         const void* data, size_t size)
{
    if (tHeldNotes != nullptr)
        tHeldNotes->KeepValue(node, name, type, data, size);
    else
        recordValue(node, name, type, data, size);
}

void indexAttributeAbsent(const node_identity& node, const char* name)
{
    if (tHeldNotes != nullptr)
        tHeldNotes->KeepAbsence(node, name);
    else
        recordAbsence(node, name);
}

// Those of `files`, recorded on `volume`, that are no longer there, as a
// query finds them: one lstat each.
std::vector<indexed_file> goneAmong(const volume_key& volume,
                                    const std::vector<indexed_file>& files)
{
    std::vector<indexed_file> gone;
    for (const indexed_file& file : files) {
        if (lookAtRecordedFile(volume, file.inode, file.path) == recorded_file::gone)
            gone.push_back(file);
    }
    return gone;
}

// The stamps waiting, written once the records they vouch for are.
void writeWaitingStamps(process_store* process)
{
    for (const auto& [device, waiting] : process->stamps) {
        if (const volume_key* volume = volumeForDevice(device))
            process->store.KeepStamps(*volume, waiting.kept, waiting.dropped);
    }
    process->stamps.clear();
}

}  // namespace

void connectIndexStore()
{
    setAttributeHooks(indexAttributeValue, indexAttributeAbsent);
}

status_t finishIndexUpdates()
{
    process_store& process = processStore();
    if (process.missedRecord) {
        process.stamps.clear();
        return process.failure;
    }
    if (process.state != store_state::open)
        return B_OK;
    process.store.Finish();
    status_t failure = process.store.FirstFailure();
    if (failure == B_OK)
        writeWaitingStamps(&process);
    process.stamps.clear();
    return failure;
}

void writeIndexInBackground()
{
    process_store& process = openProcessStore();
    if (process.state == store_state::open)
        process.store.WriteGroupsInBackground();
}

int fs_create_index(int32_t device, const char* name, type_code type, uint32_t)
{
    const volume_key* volume = volumeForDevice(device);
    status_t status = volume != nullptr ? createVolumeIndex(*volume, name, type)
                                        : statusFromErrno(ENODEV);
    if (status == B_OK)
        return 0;
    // The caller tells an existing index by this very code.
    errno = status == B_FILE_EXISTS ? B_FILE_EXISTS : errnoForStatus(status);
    return -1;
}

IndexStore* processIndexStore(status_t* status)
{
    process_store& process = openProcessStore();
    *status = process.state == store_state::failed ? process.failure : B_OK;
    return isReadable(process) ? &process.store : nullptr;
}

namespace {

// The volume of a device and this process's store, for a call about the
// volume's records; `process` is null when the call has nothing to do
// (no store yet: `status` is B_OK) or cannot (no such volume, a store that
// failed to open: `status` says why).
struct volume_store {
    const volume_key* volume = nullptr;
    process_store* process = nullptr;
    status_t status = B_OK;
};

volume_store openVolumeStore(int32_t device)
{
    volume_store found;
    found.volume = volumeForDevice(device);
    if (found.volume == nullptr) {
        found.status = statusFromErrno(ENODEV);
        return found;
    }
    process_store& process = openProcessStore();
    if (process.state == store_state::failed)
        found.status = process.failure;
    else if (process.state != store_state::absent)
        found.process = &process;
    return found;
}

}  // namespace

status_t listVolumeIndices(int32_t device, std::vector<index_summary>* indices)
{
    indices->clear();
    volume_store at = openVolumeStore(device);
    if (at.process == nullptr)
        return at.status;
    const volume_key* volume = at.volume;
    process_store& process = *at.process;
    std::vector<indexed_file> files;
    status_t status = process.store.ListFiles(*volume, &files);
    std::vector<indexed_file> gone = goneAmong(*volume, files);
    // Forgotten as a query forgets them; a store that may only be read
    // keeps them, and they are left out of the counts instead.
    if (status == B_OK && !gone.empty() && process.state == store_state::open
        && process.store.ForgetFiles(*volume, gone) == B_OK)
        gone.clear();
    std::vector<uint64_t> uncounted;
    for (const indexed_file& file : gone)
        uncounted.push_back(file.inode);
    return status == B_OK ? process.store.ListIndices(*volume, uncounted, indices) : status;
}

status_t forgetGoneFilesBelow(int32_t device, const std::string& folder,
                              const std::unordered_set<uint64_t>& present)
{
    volume_store at = openVolumeStore(device);
    if (at.process == nullptr)
        return at.status;
    const volume_key* volume = at.volume;
    process_store& process = *at.process;
    std::vector<indexed_file> files;
    status_t status = process.store.ListFilesBelow(*volume, folder, present, &files);
    if (status != B_OK)
        return status;
    std::vector<indexed_file> gone = goneAmong(*volume, files);
    return gone.empty() ? B_OK : process.store.ForgetFiles(*volume, gone);
}

status_t loadFileStamps(int32_t device, std::unordered_map<uint64_t, file_stamp>* stamps)
{
    volume_store at = openVolumeStore(device);
    if (at.process == nullptr)
        return at.status;
    return at.process->store.LoadStamps(*at.volume, stamps);
}

void keepFileStamp(int32_t device, kept_stamp stamp)
{
    process_store& process = openProcessStore();
    if (process.state == store_state::open)
        process.stamps[device].kept.push_back(std::move(stamp));
}

void dropFileStamp(int32_t device, uint64_t inode)
{
    process_store& process = openProcessStore();
    if (process.state == store_state::open)
        process.stamps[device].dropped.push_back(inode);
}

status_t dropFileStamps(int32_t device)
{
    volume_store at = openVolumeStore(device);
    if (at.process == nullptr)
        return at.status;
    return at.process->store.DropStamps(*at.volume);
}

// A store that is there opens now, on the thread that owns it: the version
// its checks start from then comes before every value the work reads. Its
// state does not change after (but in the setup calls that make indices,
// which come before any work).
HeldIndexNotes::HeldIndexNotes()
{
    process_store& process = openProcessStore();
    fKept = process.state != store_state::absent;
    if (process.state == store_state::open) {
        fStore = &process.store;
        fSnapshots = process.store.Snapshots();
    }
}

void HeldIndexNotes::KeepValue(const node_identity& node, const char* name, type_code type,
                               const void* data, size_t size)
{
    fNoted = fNoted || fKept;
    if (fStore != nullptr)
        fStore->PrepareValue(&fPrepared, node, name, type, data, size);
}

void HeldIndexNotes::KeepAbsence(const node_identity& node, const char* name)
{
    fNoted = fNoted || fKept;
    if (fStore != nullptr)
        fStore->PrepareAbsence(&fPrepared, node, name);
}

// A note of a store that could not be opened for writing is a missed
// record, as it is when told at once.
void HeldIndexNotes::Tell()
{
    if (!fNoted)
        return;
    fNoted = false;
    IndexStore* store = storeForRecord();
    if (store != nullptr && store == fStore)
        store->AddPrepared(&fPrepared, fSnapshots);
}

IndexNoteCapture::IndexNoteCapture(HeldIndexNotes* held)
{
    tHeldNotes = held;
}

IndexNoteCapture::~IndexNoteCapture()
{
    tHeldNotes = nullptr;
}
