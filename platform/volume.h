// Volumes and their attribute indices. A volume is a mounted file system,
// known by the device number its files report (st_dev) together with the
// place it is mounted (from /proc/self/mountinfo): a device number alone
// is reused by whatever is mounted next, and the same file system mounted
// in two places is two volumes. The indices themselves live in the index
// store (index_store.h).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/attribute_layout.h"
#include "platform/status.h"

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

// Creates index `name` of `type` (B_STRING_TYPE or B_INT32_TYPE) on volume
// `device`, making the index store when there is none; `flags` is unused.
// Returns 0, or -1 with errno set: B_FILE_EXISTS when the volume has an
// index of that name, whatever its type; EINVAL for another type, an
// empty name or one of B_ATTR_NAME_LENGTH bytes or more; ENODEV for an id
// dev_for_path did not give; else the system's errno (EUCLEAN for a
// damaged store, EBUSY when other processes kept it locked too long).
int fs_create_index(int32_t device, const char* name, type_code type, uint32_t flags);
