// Queries: candidates from the index scans, then the live check of each.
#include "platform/index/fs_query.h"

#include <cerrno>
#include <map>
#include <utility>

#include "platform/index/fs_index.h"
#include "platform/index/mount_table.h"
#include "platform/index/volume.h"
#include "platform/storage/attribute_layout.h"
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
                           const std::function<bool()>& stop,
                           std::map<uint64_t, std::string>* candidates)
{
    std::vector<indexed_file> files;
    for (const query::index_scan& scan : scans) {
        if (stop())
            return statusFromErrno(EINTR);
        status_t status = store->Scan(volume, scan, stop, &files);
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
// once. A query only looks: it tells no hook, so answering it writes
// nothing to the store but what it removes of files that are gone.
class live_attributes {
public:
    explicit live_attributes(const std::string& path)
        : fPath(path)
    {
    }

    std::optional<query::attribute_value> operator()(const std::string& name)
    {
        auto known = fValues.find(name);
        if (known != fValues.end())
            return known->second;
        std::optional<query::attribute_value> value;
        query::attribute_value read;
        if (readTypedAttributeOfPath(fPath, name.c_str(), &read.type, &read.data) == B_OK) {
            read.data.erase(0, kAttributeTypeHeaderSize);
            value = std::move(read);
        }
        return fValues.emplace(name, std::move(value)).first->second;
    }

private:
    const std::string& fPath;
    std::map<std::string, std::optional<query::attribute_value>> fValues;
};

// Checks the file recorded at `path` with `inode` against `expression`;
// false with `gone` set when that file is no longer there. The path is
// looked up for each call, as a reader that only looks may: the check is
// of what the path names now, the inode the one recorded; opening the
// node would cost more than all its reads.
bool checkCandidate(const volume_key& volume, uint64_t inode, const std::string& path,
                    const query::normal_form& expression, const std::vector<std::string>& names,
                    query_match* match, bool* gone)
{
    // A file that cannot be looked at now is not reported, but keeps its
    // records.
    recorded_file file = lookAtRecordedFile(volume, inode, path);
    *gone = file == recorded_file::gone;
    if (file != recorded_file::there)
        return false;
    live_attributes attributes(path);
    if (!query::evaluate(expression, std::ref(attributes)))
        return false;
    match->path = path;
    match->values.reserve(names.size());
    for (const std::string& name : names)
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

// The files found gone are forgotten also when the query stops: what was
// learnt of them holds.
status_t fs_query(int32_t device, const query::normal_form& expression,
                  const std::vector<query::index_scan>& scans, const query_scope& scope,
                  const std::function<bool()>& stop, std::vector<query_match>* matches)
{
    const volume_key* volume = volumeForDevice(device);
    if (volume == nullptr)
        return statusFromErrno(ENODEV);
    status_t status;
    IndexStore* store = processIndexStore(&status);
    if (store == nullptr)
        return status;
    std::map<uint64_t, std::string> candidates;
    status = collectCandidates(store, *volume, scans, scope, stop, &candidates);
    if (status != B_OK)
        return status;
    std::vector<indexed_file> goneFiles;
    const std::vector<std::string> names = query::attributeNames(expression);
    for (const auto& [inode, path] : candidates) {
        if (stop()) {
            status = statusFromErrno(EINTR);
            break;
        }
        query_match match;
        bool gone = false;
        if (checkCandidate(*volume, inode, path, expression, names, &match, &gone))
            matches->push_back(std::move(match));
        else if (gone)
            goneFiles.push_back({inode, path});
    }
    store->ForgetFiles(*volume, goneFiles);
    return status;
}
