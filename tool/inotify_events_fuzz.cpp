// Fuzzes the parser of inotify's event bytes: any bytes, no read outside
// them, and every name it gives ends before a NUL and fits the bytes.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "tool/inotify_events.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<inotify_record> records = parseInotifyEvents(data, size);
    for (const inotify_record& record : records) {
        if (record.name.find('\0') != std::string::npos || record.name.size() > size)
            __builtin_trap();
    }
    return 0;
}
