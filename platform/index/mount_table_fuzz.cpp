// Fuzzes the mountinfo parser and the mount lookup on what it parsed.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/index/mount_table.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<mount_record> mounts = parseMountInfo(data, size);
    for (const mount_record& mount : mounts) {
        if (mount.mountPoint.empty() || mount.mountPoint[0] != '/')
            __builtin_trap();
        findMount(mounts, mount.device, mount.mountPoint + "/file");
    }
    return 0;
}
