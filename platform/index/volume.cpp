// Volume ids are handed out per process, as the system this layer stands
// for hands them out per boot: the store keeps volumes by device and
// mount point, which outlive any id.
#include "platform/index/volume.h"

#include <sys/stat.h>

#include <cerrno>
#include <deque>
#include <vector>

#include "platform/index/mount_table.h"
#include "platform/support/path.h"

namespace {

// A deque: volumeForDevice hands out pointers that must stay valid.
std::deque<volume_key>& knownVolumes()
{
    // Entries are only ever appended, so an entry's index serves as its id and keeps its meaning
    // until the process ends.
    static std::deque<volume_key> volumes;
    return volumes;
}

}  // namespace

// Both device and mount point must match for an id to be reused. The first volume seen gets 0 and
// the next 1; the same device mounted at another place gets an id of its own.
int32_t volumeId(const volume_key& volume)
{
    std::deque<volume_key>& volumes = knownVolumes();
    for (size_t id = 0; id < volumes.size(); id++) {
        if (volumes[id].device == volume.device && volumes[id].mountPoint == volume.mountPoint)
            return static_cast<int32_t>(id);
    }
    volumes.push_back(volume);
    return static_cast<int32_t>(volumes.size() - 1);
}

status_t findVolume(std::string_view path, uint64_t device, volume_key* volume)
{
    // The first call fills the table and fixes the status. A failed read is therefore returned to
    // every later call too, and mounts made afterwards are not seen.
    static std::vector<mount_record> mounts;
    static status_t readStatus = readMountTable(&mounts);
    if (readStatus != B_OK)
        return readStatus;
    const mount_record* mount = findMount(mounts, device, path);
    if (mount == nullptr)
        return B_ENTRY_NOT_FOUND;
    // The device is the one the file reports, not mount->device: findMount may have fallen back to
    // a mount with another number, and lookAtRecordedFile compares this field with st_dev.
    volume->device = device;
    volume->mountPoint = mount->mountPoint;
    return B_OK;
}

int32_t dev_for_path(const char* path)
{
    struct stat info;
    if (stat(path, &info) != 0)
        return statusFromErrno(errno);
    // Mount points are compared as text, so links must be resolved first; stat above followed them
    // too, so device and path describe the same file.
    std::string canonical = canonicalPath(path);
    if (canonical.empty())
        return statusFromErrno(errno);
    volume_key volume;
    status_t status = findVolume(canonical, info.st_dev, &volume);
    return status == B_OK ? volumeId(volume) : status;
}

const volume_key* volumeForDevice(int32_t device)
{
    std::deque<volume_key>& volumes = knownVolumes();
    // A negative status from dev_for_path passed on as an id ends here as null.
    if (device < 0 || static_cast<size_t>(device) >= volumes.size())
        return nullptr;
    return &volumes[device];
}

recorded_file lookAtRecordedFile(const volume_key& volume, uint64_t inode,
                                 const std::string& path)
{
    struct stat info;
    // Only these two errors prove that the path names nothing. Any other, such as EACCES, leaves
    // the question open.
    if (lstat(path.c_str(), &info) != 0)
        return errno == ENOENT || errno == ENOTDIR ? recorded_file::gone : recorded_file::unknown;
    // Inode numbers are unique only within one file system, so the device has to match as well.
    bool same = info.st_ino == inode && static_cast<uint64_t>(info.st_dev) == volume.device;
    return same ? recorded_file::there : recorded_file::gone;
}
