// Queries: candidates from the index scans, then the live check of each.
#include "platform/index/fs_query.h"

#include <cerrno>
#include <map>
#include <utility>

#include "platform/index/fs_index.h"
#include "platform/index/mount_table.h"
#include "platform/index/volume.h"
#include "platform/storage/entry.h"
#include "platform/storage/node.h"
#include "platform/support/path.h"

namespace {

bool isInScope(const std::string& path, const query_scope& scope)
{
    if (!scope.folder)
        return true;
    if (scope.subfolders)
        return path != *scope.folder && isPathWithin(path, *scope.folder);
    return parentFolder(path) == *scope.folder;
}

// The candidates of every scan, each file once, keyed by inode.
status_t collectCandidates(IndexStore* store, const volume_key& volume,
                           const std::vector<query::index_scan>& scans, const query_scope& scope,
                           std::map<uint64_t, std::string>* candidates)
{
    std::vector<indexed_file> files;
    for (const query::index_scan& scan : scans) {
        status_t status = store->Scan(volume, scan, &files);
        if (status != B_OK)
            return status;
    }
    for (indexed_file& file : files) {
        if (isInScope(file.path, scope))
            candidates->emplace(file.inode, std::move(file.path));
    }
    return B_OK;
}

// The attributes of one file as the evaluator asks for them, each read
// once.
class live_attributes {
public:
    explicit live_attributes(const BNode& node)
        : fNode(node)
    {
    }

    std::optional<query::attribute_value> operator()(const std::string& name)
    {
        auto known = fValues.find(name);
        if (known != fValues.end())
            return known->second;
        std::optional<query::attribute_value> value;
        query::attribute_value read;
        if (fNode.ReadAttrValue(name.c_str(), &read.type, &read.data) == B_OK)
            value = std::move(read);
        return fValues.emplace(name, std::move(value)).first->second;
    }

private:
    const BNode& fNode;
    std::map<std::string, std::optional<query::attribute_value>> fValues;
};

// Checks the file recorded at `path` with `inode` against `expression`;
// false with `gone` set when that file is no longer there.
bool checkCandidate(const volume_key& volume, uint64_t inode, const std::string& path,
                    const query::normal_form& expression, query_match* match, bool* gone)
{
    BEntry entry(path.c_str());
    std::shared_ptr<NodeHandle> handle;
    status_t status = entry.GetNodeHandle(&handle);
    // A file that cannot be looked at now (a folder without search
    // permission) is not reported, but keeps its records.
    *gone = status == B_ENTRY_NOT_FOUND
            || (status == B_OK && (handle->Stat().st_ino != inode
                                   || static_cast<uint64_t>(handle->Stat().st_dev) != volume.device));
    if (status != B_OK || *gone)
        return false;
    BNode node(&entry);
    live_attributes attributes(node);
    if (!query::evaluate(expression, std::ref(attributes)))
        return false;
    match->path = path;
    for (const std::string& name : query::attributeNames(expression))
        match->values.push_back(attributes(name));
    return true;
}

}  // namespace

status_t fs_indexed_volumes(std::vector<int32_t>* devices)
{
    devices->clear();
    status_t status;
    IndexStore* store = processIndexStore(&status);
    if (store == nullptr)
        return status;
    std::vector<volume_key> volumes;
    store->ListVolumes(&volumes);
    for (const volume_key& volume : volumes)
        devices->push_back(volumeId(volume));
    return B_OK;
}

status_t fs_indexed_names(std::vector<std::string>* names)
{
    names->clear();
    status_t status;
    IndexStore* store = processIndexStore(&status);
    if (store != nullptr)
        store->IndexedNames(names);
    return status;
}

status_t fs_volume_index_types(int32_t device, query::indexed_attributes* indices)
{
    indices->clear();
    const volume_key* volume = volumeForDevice(device);
    if (volume == nullptr)
        return statusFromErrno(ENODEV);
    status_t status;
    IndexStore* store = processIndexStore(&status);
    if (store != nullptr)
        store->IndexTypes(*volume, indices);
    return status;
}

status_t fs_query(int32_t device, const query::normal_form& expression,
                  const std::vector<query::index_scan>& scans, const query_scope& scope,
                  std::vector<query_match>* matches)
{
    const volume_key* volume = volumeForDevice(device);
    if (volume == nullptr)
        return statusFromErrno(ENODEV);
    status_t status;
    IndexStore* store = processIndexStore(&status);
    if (store == nullptr)
        return status;
    std::map<uint64_t, std::string> candidates;
    status = collectCandidates(store, *volume, scans, scope, &candidates);
    if (status != B_OK)
        return status;
    for (const auto& [inode, path] : candidates) {
        query_match match;
        bool gone = false;
        if (checkCandidate(*volume, inode, path, expression, &match, &gone))
            matches->push_back(std::move(match));
        else if (gone)
            store->ForgetFile(*volume, inode);
    }
    return B_OK;
}
