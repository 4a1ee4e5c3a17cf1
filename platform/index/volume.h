// Volumes and their attribute indices. A volume is a mounted file system,
// known by the device number its files report (st_dev) together with the
// place it is mounted (from /proc/self/mountinfo): a device number alone
// is reused by whatever is mounted next, and the same file system mounted
// in two places is two volumes. The indices of a volume live in the
// index store (index_store.h); fs_index.h is how the tool reaches them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/support/status.h"

struct volume_key {
    uint64_t device;
    std::string mountPoint;
};

// Sets `volume` to the volume that holds canonical path `path` of a file
// reporting device `device` (see findMount in mount_table.h). The mount
// table is read once per process. B_OK or the system's reason.
status_t findVolume(std::string_view path, uint64_t device, volume_key* volume);

// Returns the id of the volume holding `path` (links followed), a number
// from 0 that stands for the volume in this process, or a negative status
// when the path or the mount table cannot be read.
int32_t dev_for_path(const char* path);

// The volume that dev_for_path gave id `device` for; null for other ids.
const volume_key* volumeForDevice(int32_t device);

// The id of `volume` in this process, as dev_for_path gives it for a
// path on it.
int32_t volumeId(const volume_key& volume);

// What became of a file that the index store recorded on `volume` with
// `inode` at `path`: still there, gone (the path names nothing, or another
// file now), or not to be looked at now (a folder without search
// permission), which keeps its records. One lstat of the path.
enum class recorded_file { there, gone, unknown };
recorded_file lookAtRecordedFile(const volume_key& volume, uint64_t inode,
                                 const std::string& path);
