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
    const file_identity* file;
    const cached_index* index = IndexFor(node, name, &file);
    if (index != nullptr)
        Add(*index, *file, node.handle, ValueFor(index->type, type, data, size), since);
}

void IndexStore::NoteAbsence(const node_identity& node, const char* name, uint64_t readAfter)
{
    assert(OnOwnerThread());
    uint64_t since = ReadAfterFor(readAfter);
    const file_identity* file;
    const cached_index* index = IndexFor(node, name, &file);
    if (index != nullptr)
        Add(*index, *file, node.handle, {}, since);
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
                                                     const file_identity** file)
{
    if (!IsIndexedAnywhere(name))
        return nullptr;
    *file = Identify(node);
    if (*file == nullptr)
        return nullptr;
    return FindIndex((*file)->volume, name);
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
void IndexStore::Add(const cached_index& index, const file_identity& file,
                     const std::shared_ptr<NodeHandle>& node, indexed_value value,
                     uint64_t readAfter)
{
    auto now = std::chrono::steady_clock::now();
    if (fPendingRecords.empty())
        fOldestPending = now;
    if (fPendingFiles.empty() || fPendingFiles.back().volumeId != index.volumeId
        || fPendingFiles.back().inode != file.inode
        || fPendingFiles.back().path != file.canonicalPath) {
        fPendingFiles.push_back(pending_file{index.volumeId, file.device, file.inode,
                                             file.canonicalPath, node, readAfter});
    }
    fPendingFiles.back().readAfter = std::min(fPendingFiles.back().readAfter, readAfter);
    size_t fileIndex = fPendingFiles.size() - 1;
    if (!fPendingRecords.empty() && fPendingRecords.back().file == fileIndex
        && fPendingRecords.back().indexId == index.id)
        fPendingRecords.back().value = std::move(value);
    else
        fPendingRecords.push_back(pending_record{index.id, fileIndex, std::move(value)});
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
