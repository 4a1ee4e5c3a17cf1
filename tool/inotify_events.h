// The events of an inotify read, taken apart. The bytes come from the
// kernel, but they are read as any outside input is: a pointer and a
// length, never a byte outside them, whatever the lengths inside say.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// One event: the watch it came on (-1 for the queue's own, an overflow),
// what happened (IN_* bits), the cookie that pairs the two halves of a
// rename, and the member's name (empty for an event on the folder itself).
struct inotify_record {
    int watch;
    uint32_t mask;
    uint32_t cookie;
    std::string name;

    bool operator==(const inotify_record&) const = default;
};

// Returns the events in bytes[0, length) in order; an event cut short by
// the end of the bytes, or whose name length runs past it, ends the list
// (the events before it are kept). A name ends at its first NUL.
std::vector<inotify_record> parseInotifyEvents(const uint8_t* bytes, size_t length);

// Returns the bytes of `records` as the kernel lays them out, each name
// padded with NULs to `nameRoom` bytes (at least its length plus one), for
// tests and fuzz seeds.
std::string inotifyEventBytes(const std::vector<inotify_record>& records, size_t nameRoom = 16);
