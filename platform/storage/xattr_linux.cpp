// Extended attributes over the Linux f*xattr calls on an open file, and,
// for a path-only (O_PATH) descriptor, on which those calls fail with
// EBADF, over the path calls on /proc/self/fd/N: that path leads to the
// very node of the descriptor, and to a link itself when the descriptor
// stands for one (Linux gives links no user attributes).
#include <sys/xattr.h>

#include <cerrno>
#include <cstdio>

#include "platform/storage/xattr.h"

namespace {

// Most attribute values are small; one call into a buffer of this size
// gives both type and size without asking for the size first.
constexpr size_t kSmallValueSize = 512;
// The same for the list of a file's names: a tagged file's fit in it.
constexpr size_t kSmallListSize = 1024;

// A value or list grows between asking for its size and reading it only
// when someone else writes it at that moment; a few tries settle it.
constexpr int kSizeRetries = 4;

// The node of one call: its descriptor, or its /proc path.
class XattrTarget {
public:
    explicit XattrTarget(xattr_node node)
        : fNode(node)
    {
        if (node.pathOnly)
            fPath = descriptorPath(node.fd);
    }

    ssize_t get(const char* name, void* buffer, size_t size) const
    {
        return fNode.pathOnly ? getxattr(fPath.c_str(), name, buffer, size)
                              : fgetxattr(fNode.fd, name, buffer, size);
    }

    int set(const char* name, const void* value, size_t size) const
    {
        return fNode.pathOnly ? setxattr(fPath.c_str(), name, value, size, 0)
                              : fsetxattr(fNode.fd, name, value, size, 0);
    }

    int remove(const char* name) const
    {
        return fNode.pathOnly ? removexattr(fPath.c_str(), name)
                              : fremovexattr(fNode.fd, name);
    }

    ssize_t list(char* buffer, size_t size) const
    {
        return fNode.pathOnly ? listxattr(fPath.c_str(), buffer, size)
                              : flistxattr(fNode.fd, buffer, size);
    }

    // The status for the errno of a failed call. Through /proc, ENOENT
    // cannot mean a missing attribute (that is ENODATA): it means that
    // /proc is not there, and the attributes cannot be reached at all,
    // which must not read as "no such attribute".
    status_t failure() const
    {
        int error = errno;
        if (fNode.pathOnly && error == ENOENT)
            error = ENOTSUP;
        return statusFromErrno(error);
    }

private:
    xattr_node fNode;
    std::string fPath;
};

}  // namespace

std::string descriptorPath(int fd)
{
    char path[32];
    snprintf(path, sizeof(path), "/proc/self/fd/%d", fd);
    return path;
}

namespace {

// Reads a value (or a list of names) whole into `value` (a std::string or
// xattr_bytes) with `get`, which takes a buffer and its size as getxattr
// does, trying a buffer of `SmallSize` bytes first: 0, or -1 with errno
// set. A size of 0 asks only for the size, so a value that another process
// emptied meanwhile is read as empty rather than asked for again.
template <size_t SmallSize, typename Getter, typename Value>
int readWhole(const Getter& get, Value* value)
{
    char small[SmallSize];
    ssize_t length = get(small, sizeof(small));
    if (length >= 0) {
        value->assign(small, length);
        return 0;
    }
    for (int attempt = 0; errno == ERANGE && attempt < kSizeRetries; attempt++) {
        length = get(nullptr, 0);
        if (length < 0)
            break;
        if (length == 0) {
            value->clear();
            return 0;
        }
        value->resize(length);
        length = get(value->data(), value->size());
        if (length >= 0) {
            value->resize(length);
            return 0;
        }
    }
    return -1;
}

template <typename Value>
status_t readXattrInto(xattr_node node, const char* name, Value* value)
{
    XattrTarget on(node);
    auto get = [&](void* buffer, size_t size) { return on.get(name, buffer, size); };
    if (readWhole<kSmallValueSize>(get, value) == 0)
        return B_OK;
    return on.failure();
}

}  // namespace

status_t readXattr(xattr_node node, const char* name, std::string* value)
{
    return readXattrInto(node, name, value);
}

status_t readXattr(xattr_node node, const char* name, xattr_bytes* value)
{
    return readXattrInto(node, name, value);
}

status_t readXattrOfPath(const std::string& path, const char* name, std::string* value)
{
    auto get = [&](void* buffer, size_t size) {
        return lgetxattr(path.c_str(), name, buffer, size);
    };
    if (readWhole<kSmallValueSize>(get, value) == 0)
        return B_OK;
    return statusFromErrno(errno);
}

status_t writeXattr(xattr_node node, const char* name, const void* value, size_t size)
{
    // The writer's every call: on the open file, with no /proc path to make.
    if (!node.pathOnly)
        return fsetxattr(node.fd, name, value, size, 0) == 0 ? B_OK : statusFromErrno(errno);
    XattrTarget on(node);
    return on.set(name, value, size) == 0 ? B_OK : on.failure();
}

status_t removeXattr(xattr_node node, const char* name)
{
    XattrTarget on(node);
    return on.remove(name) == 0 ? B_OK : on.failure();
}

status_t listXattrs(xattr_node node, std::string* names)
{
    XattrTarget on(node);
    auto list = [&](void* buffer, size_t size) {
        return on.list(static_cast<char*>(buffer), size);
    };
    names->clear();
    return readWhole<kSmallListSize>(list, names) == 0 ? B_OK : on.failure();
}

status_t listXattrsOfPath(const std::string& path, std::string* names)
{
    auto list = [&](void* buffer, size_t size) {
        return llistxattr(path.c_str(), static_cast<char*>(buffer), size);
    };
    names->clear();
    return readWhole<kSmallListSize>(list, names) == 0 ? B_OK : statusFromErrno(errno);
}
