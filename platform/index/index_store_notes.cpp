// Taking in the notes of the attribute hooks: each value written or found,
// and each attribute found absent, becomes a waiting record of the file
// when the file's volume indexes the name; a full or old group of them is
// handed to the writer (index_store_writer.cpp).
#include "platform/index/index_store.h"

#include <algorithm>
#include <cassert>
#include <utility>

#include "platform/query/evaluator.h"
#include "platform/support/path.h"

namespace {

// A group is written when it holds kGroupRecords or its first record is
// this old. Larger groups mean fewer commits, each writing the pages it
// changed once: for a first run over 100,000 files, groups of a quarter
// of a million records took the writer a third less time than groups of a
// quarter of that, for about 20 MB more memory at the run's peak. A
// killed run loses at most two seconds of its records, which its next run
// puts back.
constexpr std::chrono::milliseconds kGroupAge(2000);

// A note's count of versions read (Snapshots) that makes its file be
// checked at any flush: the version read at the opening is the first.
constexpr uint64_t kBeforeEverySnapshot = 0;

}  // namespace

void IndexStore::NoteValue(const node_identity& node, const char* name, type_code type,
                           const void* data, size_t size)
{
    NoteValue(node, name, type, data, size, ReadHereNow());
}

void IndexStore::NoteAbsence(const node_identity& node, const char* name)
{
    NoteAbsence(node, name, ReadHereNow());
}

void IndexStore::NoteValue(const node_identity& node, const char* name, type_code type,
                           const void* data, size_t size, uint64_t readAfter)
{
    assert(OnOwnerThread());
    uint64_t since = ReadAfterFor(readAfter);
    const cached_index* index = IndexFor(node, name, {&fLastFile, &fLastFileKnown, &fLastFolder});
    if (index != nullptr)
        Add(*index, fLastFile, node.handle, ValueFor(index->type, type, data, size), since);
}

void IndexStore::NoteAbsence(const node_identity& node, const char* name, uint64_t readAfter)
{
    assert(OnOwnerThread());
    uint64_t since = ReadAfterFor(readAfter);
    const cached_index* index = IndexFor(node, name, {&fLastFile, &fLastFileKnown, &fLastFolder});
    if (index != nullptr)
        Add(*index, fLastFile, node.handle, {}, since);
}

// The indices are read here, on the working thread, as the background
// writer reads them: they change only in calls that the run on the
// owner's thread makes before any work, never while it runs. Each record
// counts as read at the note's readAfter, which AddPrepared gives.
void IndexStore::PrepareValue(prepared_notes* notes, const node_identity& node,
                              const char* name, type_code type, const void* data,
                              size_t size) const
{
    const cached_index* index =
        IndexFor(node, name, {&notes->fLast, &notes->fLastKnown, &notes->fFolder});
    if (index != nullptr) {
        Append(&notes->fFiles, &notes->fRecords, *index, notes->fLast, node.handle,
               ValueFor(index->type, type, data, size), 0);
    }
}

void IndexStore::PrepareAbsence(prepared_notes* notes, const node_identity& node,
                                const char* name) const
{
    const cached_index* index =
        IndexFor(node, name, {&notes->fLast, &notes->fLastKnown, &notes->fFolder});
    if (index != nullptr)
        Append(&notes->fFiles, &notes->fRecords, *index, notes->fLast, node.handle, {}, 0);
}

// As Append would have put them one by one: the first file and record
// may continue the last waiting ones. Only the first note may be the one
// that opened the store (ReadAfterFor), and it is of the first file.
void IndexStore::AddPrepared(prepared_notes* notes, uint64_t readAfter)
{
    assert(OnOwnerThread());
    if (notes->fRecords.empty())
        return;
    uint64_t since = ReadAfterFor(readAfter);
    auto now = std::chrono::steady_clock::now();
    if (fPendingRecords.empty())
        fOldestPending = now;
    pending_file& first = notes->fFiles.front();
    size_t base = fPendingFiles.size();
    bool continued = !fPendingFiles.empty() && fPendingFiles.back().volumeId == first.volumeId
        && fPendingFiles.back().inode == first.inode && fPendingFiles.back().path == first.path;
    if (continued) {
        base--;
        fPendingFiles.back().readAfter = std::min(fPendingFiles.back().readAfter, since);
    } else {
        first.readAfter = since;
        fPendingFiles.push_back(std::move(first));
    }
    for (size_t file = 1; file < notes->fFiles.size(); file++) {
        notes->fFiles[file].readAfter = readAfter;
        fPendingFiles.push_back(std::move(notes->fFiles[file]));
    }
    // Record 0 is of file 0, which the last waiting record may be of.
    std::vector<pending_record>& records = notes->fRecords;
    size_t next = 0;
    if (continued && !fPendingRecords.empty() && fPendingRecords.back().file == base
        && fPendingRecords.back().indexId == records.front().indexId)
        fPendingRecords.back().value = std::move(records[next++].value);
    for (; next < records.size(); next++) {
        records[next].file += base;
        fPendingRecords.push_back(std::move(records[next]));
    }
    notes->fFiles.clear();
    notes->fRecords.clear();
    notes->fLastKnown = false;
    HandOnFullGroup(now);
}

// Without the background writer, only this thread reads versions, and
// none between a read and its note. With it, the writer may read one
// there, which would hide a commit of another process before it: such a
// value counts as read before every version.
uint64_t IndexStore::ReadHereNow() const
{
    return fWriter.joinable() ? kBeforeEverySnapshot : Snapshots();
}

// The note that opened the store (fCheckNextNote) counts as read before
// the version of the opening.
uint64_t IndexStore::ReadAfterFor(uint64_t readAfter)
{
    return std::exchange(fCheckNextNote, false) ? kBeforeEverySnapshot : readAfter;
}

const IndexStore::cached_index* IndexStore::IndexFor(const node_identity& node, const char* name,
                                                     const identity_cache& cache) const
{
    if (!IsIndexedAnywhere(name))
        return nullptr;
    const file_identity* file = Identify(node, cache);
    if (file == nullptr)
        return nullptr;
    return FindIndex(file->volume, name);
}

// A node is written attribute after attribute: the last one is kept so
// that its folder and volume are looked up once, not once per attribute.
// The device and inode are those of the node's checked descriptor; a walk
// gave its canonical path, which a node made from a path lacks.
const IndexStore::file_identity* IndexStore::Identify(const node_identity& node,
                                                      const identity_cache& cache)
{
    uint64_t device = node.handle->Stat().st_dev;
    uint64_t inode = node.handle->Stat().st_ino;
    file_identity& last = *cache.last;
    if (*cache.known && last.inode == inode && last.device == device && last.nodePath == node.path)
        return &last;
    *cache.known = false;
    std::string canonical = node.handle->CanonicalPath();
    if (canonical.empty())
        canonical = CanonicalPath(node.path, cache.folder);
    volume_key volume;
    if (canonical.empty() || findVolume(canonical, device, &volume) != B_OK)
        return nullptr;
    last = file_identity{node.path, device, inode, std::move(canonical), std::move(volume)};
    *cache.known = true;
    return &last;
}

// For a node made from a path, which no walk gave a canonical path:
// canonical folder and leaf. The folder is resolved (links, "..") and
// kept for the next file, which a list of files often takes from the
// same folder; the leaf is the node itself, never followed. The cache
// assumes that the process does not change its working folder.
std::string IndexStore::CanonicalPath(const std::string& path, resolved_folder* folder)
{
    std::string leaf = leafName(path);
    if (leaf.empty() || leaf == "." || leaf == ".." || leaf == "/")
        return canonicalPath(path);
    std::string parent = parentFolder(path);
    if (parent != folder->path || folder->canonical.empty()) {
        folder->path = parent;
        folder->canonical = canonicalPath(parent);
        if (folder->canonical.empty())
            return {};
    }
    return joinPath(folder->canonical, leaf);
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

// The records of one file follow each other: its path is kept once, and a
// record of the same attribute as the one before replaces it (a check
// before a write, a size asked for before the value is read).
void IndexStore::Append(std::vector<pending_file>* files, std::vector<pending_record>* records,
                        const cached_index& index, const file_identity& file,
                        const std::shared_ptr<NodeHandle>& node, indexed_value value,
                        uint64_t readAfter)
{
    if (files->empty() || files->back().volumeId != index.volumeId
        || files->back().inode != file.inode || files->back().path != file.canonicalPath) {
        files->push_back(pending_file{index.volumeId, file.device, file.inode,
                                      file.canonicalPath, node, readAfter});
    }
    files->back().readAfter = std::min(files->back().readAfter, readAfter);
    size_t fileIndex = files->size() - 1;
    if (!records->empty() && records->back().file == fileIndex
        && records->back().indexId == index.id)
        records->back().value = std::move(value);
    else
        records->push_back(pending_record{index.id, fileIndex, std::move(value)});
}

void IndexStore::Add(const cached_index& index, const file_identity& file,
                     const std::shared_ptr<NodeHandle>& node, indexed_value value,
                     uint64_t readAfter)
{
    auto now = std::chrono::steady_clock::now();
    if (fPendingRecords.empty())
        fOldestPending = now;
    Append(&fPendingFiles, &fPendingRecords, index, file, node, std::move(value), readAfter);
    HandOnFullGroup(now);
}

// A full or old group goes to the writer, or is written now without one.
void IndexStore::HandOnFullGroup(std::chrono::steady_clock::time_point now)
{
    bool background = fWriter.joinable();
    size_t groupSize = background ? kGroupRecords / 2 : kGroupRecords;
    auto groupAge = background ? kGroupAge / 2 : kGroupAge;
    if (fPendingRecords.size() < groupSize && now - fOldestPending < groupAge)
        return;
    if (background)
        HandToWriter(TakeGroup());
    else
        Flush();
}
