// Extended attributes read and written with the system calls themselves,
// so that tests check the platform layer against the bytes on disk.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The raw value of extended attribute `name` of `path` (link not followed),
// or nothing when it has none.
std::optional<std::string> rawGetXattr(const std::string& path, const std::string& name);
// Sets extended attribute `name` of `path` to `value`; false on failure.
bool rawSetXattr(const std::string& path, const std::string& name, const std::string& value);
// The names of all extended attributes of `path`.
std::vector<std::string> rawListXattrs(const std::string& path);

// The bytes of a typed attribute: the type in host order, then `data`.
std::string typedValue(uint32_t type, const std::string& data);
// A CSTR attribute holding `text` and its NUL.
std::string stringValue(const std::string& text);
// A LONG attribute holding `value`.
std::string int32Value(int32_t value);

// Gives the file at `path` the stored type "audio/x-mpeg" (or `type`).
void setStoredType(const std::string& path, const std::string& type = "audio/x-mpeg");

// Makes the file at `path` refuse attribute changes, also for root (the
// immutable flag then, mode 0444 otherwise); false when that cannot be done.
bool makeUnchangeable(const std::string& path);
