// The mounted file systems of this process, as /proc/self/mountinfo lists
// them, and which of them holds a path.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/support/status.h"

struct mount_record {
    uint64_t device;         // st_dev of the mount's root, from major:minor
    std::string mountPoint;  // canonical path where it is mounted
};

// Parses one mountinfo line of `length` bytes at `line` (without its line
// feed) into `record`: field 3 as the device, field 5, with its octal
// escapes (\040 and the like) decoded, as the mount point. Returns false,
// leaving `record` unspecified, for a line without that form: fewer than
// five fields, a device that is not two decimal numbers below 2^32 joined
// by ':', or a mount point that does not begin with '/'.
bool parseMountInfoLine(const uint8_t* line, size_t length, mount_record* record);

// Parses a whole mountinfo text of `length` bytes, in order; malformed
// lines are left out.
std::vector<mount_record> parseMountInfo(const uint8_t* text, size_t length);

// True when canonical path `path` is `folder` or lies below it.
bool isPathWithin(std::string_view path, std::string_view folder);

// The mount of `mounts` that holds canonical path `path` of a file that
// reports device `device`: the deepest mount of that device above the
// path, the later one of two at the same place (it hides the earlier);
// where no mount of the device is above it (overlay and btrfs report
// other devices for some files), the deepest mount of any device. Null
// when no mount lies above the path.
const mount_record* findMount(const std::vector<mount_record>& mounts, uint64_t device,
                              std::string_view path);

// Fills `mounts` from the system's table of this process (on Linux
// /proc/self/mountinfo, mount_table_linux.cpp); B_OK or the system's reason.
status_t readMountTable(std::vector<mount_record>* mounts);
