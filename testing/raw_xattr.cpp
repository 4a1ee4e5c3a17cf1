// Raw extended attributes for tests.
#include "testing/raw_xattr.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstring>

// Asks twice, first for the size and then for the bytes, so a value that outgrew a nonempty buffer
// in between gives nothing. An attribute with an empty value gives an empty string, which callers
// can tell from a missing one.
std::optional<std::string> rawGetXattr(const std::string& path, const std::string& name)
{
    ssize_t size = lgetxattr(path.c_str(), name.c_str(), nullptr, 0);
    if (size < 0)
        return std::nullopt;
    std::string value(static_cast<size_t>(size), '\0');
    size = lgetxattr(path.c_str(), name.c_str(), value.data(), value.size());
    if (size < 0)
        return std::nullopt;
    value.resize(static_cast<size_t>(size));
    return value;
}

bool rawSetXattr(const std::string& path, const std::string& name, const std::string& value)
{
    return lsetxattr(path.c_str(), name.c_str(), value.data(), value.size(), 0) == 0;
}

std::vector<std::string> rawListXattrs(const std::string& path)
{
    std::vector<std::string> names;
    ssize_t size = llistxattr(path.c_str(), nullptr, 0);
    // An error and a file without attributes look alike to the caller: both give an empty list.
    if (size <= 0)
        return names;
    std::string list(static_cast<size_t>(size), '\0');
    size = llistxattr(path.c_str(), list.data(), list.size());
    if (size <= 0)
        return names;
    // Each name ends in a NUL. For user.a and user.b the list is 14 bytes and start goes 0, 7, 14,
    // which ends the loop. The bound is the second call's size, so a list that shrank adds no
    // empty names.
    for (size_t start = 0; start < static_cast<size_t>(size);) {
        size_t end = list.find('\0', start);
        names.push_back(list.substr(start, end - start));
        start = end + 1;
    }
    return names;
}

std::string typedValue(uint32_t type, const std::string& data)
{
    std::string value(4, '\0');
    memcpy(value.data(), &type, 4);
    return value + data;
}

std::string stringValue(const std::string& text)
{
    // The NUL comes from a counted string because a "\0" literal would append nothing. "abc"
    // becomes 8 bytes, 4 of them the type.
    return typedValue(0x43535452, text + std::string(1, '\0'));
}

std::string int32Value(int32_t value)
{
    return typedValue(0x4C4F4E47, std::string(reinterpret_cast<const char*>(&value), 4));
}

void setStoredType(const std::string& path, const std::string& type)
{
    rawSetXattr(path, "user.haiku.BEOS:TYPE",
                typedValue(0x4D494D53, type + std::string(1, '\0')));
}

bool makeUnchangeable(const std::string& path)
{
    if (geteuid() != 0)
        return chmod(path.c_str(), 0444) == 0;
    // O_NONBLOCK keeps the open from waiting on a FIFO, and O_NOFOLLOW makes it fail on a symbolic
    // link.
    int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0)
        return false;
    int flags = 0;
    // The present flags are read first so that the new bit is added to them. While it is set the
    // file cannot be deleted either, so cleaning up needs it cleared.
    bool done = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0
        && ioctl(fd, FS_IOC_SETFLAGS, &(flags |= FS_IMMUTABLE_FL)) == 0;
    close(fd);
    return done;
}
