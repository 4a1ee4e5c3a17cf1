// mountinfo parsing. The kernel writes the file, but a mount point is any
// path a user could mount on (FUSE needs no privileges), so every byte of
// it is treated as untrusted and every field is bounds-checked.
#include "platform/index/mount_table.h"

#include <sys/sysmacros.h>

#include <iterator>

namespace {

// The fields of a mountinfo line that the layer reads, from 0.
constexpr size_t kDeviceField = 2;
constexpr size_t kMountPointField = 4;

// Splits `line` at blanks into at most `count` fields; returns how many
// it found. The kernel separates fields by exactly one blank.
size_t splitFields(std::string_view line, std::string_view* fields, size_t count)
{
    size_t found = 0;
    size_t start = 0;
    while (found < count && start <= line.size()) {
        size_t end = line.find(' ', start);
        if (end == std::string_view::npos)
            end = line.size();
        fields[found++] = line.substr(start, end - start);
        start = end + 1;
    }
    return found;
}

// Parses a decimal number below 2^32 that fills all of `text`.
bool parseNumber(std::string_view text, uint64_t* value)
{
    if (text.empty() || text.size() > 10)
        return false;
    uint64_t result = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
        result = result * 10 + static_cast<uint64_t>(c - '0');
    }
    if (result > UINT32_MAX)
        return false;
    *value = result;
    return true;
}

bool parseDevice(std::string_view text, uint64_t* device)
{
    size_t colon = text.find(':');
    uint64_t major, minor;
    if (colon == std::string_view::npos || !parseNumber(text.substr(0, colon), &major)
        || !parseNumber(text.substr(colon + 1), &minor))
        return false;
    *device = makedev(static_cast<unsigned>(major), static_cast<unsigned>(minor));
    return true;
}

bool isOctalDigit(char c)
{
    return c >= '0' && c <= '7';
}

// The value of the escape "\ooo" at `text`[0..3], or -1 when these bytes
// are no escape of a byte value; then the backslash stands for itself.
int escapedByte(std::string_view text)
{
    if (text.size() < 4 || text[0] != '\\' || !isOctalDigit(text[1])
        || !isOctalDigit(text[2]) || !isOctalDigit(text[3]))
        return -1;
    int value = (text[1] - '0') * 64 + (text[2] - '0') * 8 + (text[3] - '0');
    return value <= 0xff ? value : -1;
}

std::string unescapePath(std::string_view text)
{
    std::string path;
    path.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        int byte = escapedByte(text.substr(i));
        if (byte >= 0) {
            path += static_cast<char>(byte);
            i += 4;
        } else {
            path += text[i++];
        }
    }
    return path;
}

}  // namespace

bool parseMountInfoLine(const uint8_t* line, size_t length, mount_record* record)
{
    std::string_view text(reinterpret_cast<const char*>(line), length);
    std::string_view fields[kMountPointField + 1];
    if (splitFields(text, fields, std::size(fields)) != std::size(fields))
        return false;
    if (!parseDevice(fields[kDeviceField], &record->device))
        return false;
    record->mountPoint = unescapePath(fields[kMountPointField]);
    return !record->mountPoint.empty() && record->mountPoint[0] == '/';
}

std::vector<mount_record> parseMountInfo(const uint8_t* text, size_t length)
{
    std::vector<mount_record> mounts;
    mount_record record;
    size_t start = 0;
    while (start < length) {
        size_t end = start;
        while (end < length && text[end] != '\n')
            end++;
        if (parseMountInfoLine(text + start, end - start, &record))
            mounts.push_back(record);
        start = end + 1;
    }
    return mounts;
}

bool isPathWithin(std::string_view path, std::string_view folder)
{
    if (!path.starts_with(folder))
        return false;
    return path.size() == folder.size() || folder.ends_with('/') || path[folder.size()] == '/';
}

const mount_record* findMount(const std::vector<mount_record>& mounts, uint64_t device,
                              std::string_view path)
{
    const mount_record* deepestOfDevice = nullptr;
    const mount_record* deepest = nullptr;
    for (const mount_record& mount : mounts) {
        if (!isPathWithin(path, mount.mountPoint))
            continue;
        // ">=": of two mounts at one place the later one is on top.
        if (deepest == nullptr || mount.mountPoint.size() >= deepest->mountPoint.size())
            deepest = &mount;
        if (mount.device == device && (deepestOfDevice == nullptr
                || mount.mountPoint.size() >= deepestOfDevice->mountPoint.size()))
            deepestOfDevice = &mount;
    }
    return deepestOfDevice != nullptr ? deepestOfDevice : deepest;
}
