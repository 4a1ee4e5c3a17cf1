// The kernel's layout: a fixed header (struct inotify_event) and `len`
// bytes of NUL-padded name after it. The header is copied out rather than
// cast, since a buffer given by a test or a fuzzer need not be aligned.
#include "tool/inotify_events.h"

#include <sys/inotify.h>

#include <algorithm>
#include <cstring>

std::vector<inotify_record> parseInotifyEvents(const uint8_t* bytes, size_t length)
{
    std::vector<inotify_record> records;
    size_t offset = 0;
    while (length - offset >= sizeof(inotify_event)) {
        inotify_event header;
        std::memcpy(&header, bytes + offset, sizeof header);
        offset += sizeof header;
        if (header.len > length - offset)
            break;
        const char* name = reinterpret_cast<const char*>(bytes + offset);
        records.push_back({header.wd, header.mask, header.cookie,
                           std::string(name, strnlen(name, header.len))});
        offset += header.len;
    }
    return records;
}

std::string inotifyEventBytes(const std::vector<inotify_record>& records, size_t nameRoom)
{
    std::string bytes;
    for (const inotify_record& record : records) {
        inotify_event header {};
        header.wd = record.watch;
        header.mask = record.mask;
        header.cookie = record.cookie;
        header.len = record.name.empty() ? 0
            : static_cast<uint32_t>(std::max(nameRoom, record.name.size() + 1));
        bytes.append(reinterpret_cast<const char*>(&header), sizeof header);
        std::string name = record.name;
        name.resize(header.len, '\0');
        bytes += name;
    }
    return bytes;
}
