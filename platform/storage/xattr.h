// The host's extended attributes: the seam between the storage layer and
// the system it runs on. Every call acts on the node that an open
// descriptor stands for, never on a name that may since name another
// node, and never on what a link points to. xattr_linux.cpp is the Linux
// side; a host with another attribute API gets a file of its own beside
// it, chosen in platform/storage/CMakeLists.txt.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>

#include "platform/support/status.h"

// A node as the seam reaches it: an open descriptor of it, and whether
// that is a path-only one (O_PATH), on which the host's descriptor calls
// do not work.
struct xattr_node {
    int fd;
    bool pathOnly;
};

// An extended attribute's name or value, in place when it is small, as
// nearly every one is (the tools read or write some ten a file), on the
// heap beyond; what a std::string would be, without its allocation. Not
// copied: its data may point into itself.
class xattr_bytes {
public:
    static constexpr size_t kInlineBytes = 512;

    xattr_bytes() = default;
    xattr_bytes(const xattr_bytes&) = delete;
    xattr_bytes& operator=(const xattr_bytes&) = delete;

    // Sets the size to `size`, keeping the bytes there were up to it; the
    // bytes beyond them are undefined.
    void resize(size_t size)
    {
        if (size > kInlineBytes && fData == fInline)
            fHeap.assign(fInline, fSize);
        if (fData != fInline || size > kInlineBytes) {
            fHeap.resize(size);
            fData = fHeap.data();
        }
        fSize = size;
    }
    void assign(const char* bytes, size_t size)
    {
        fSize = 0;
        resize(size);
        std::copy(bytes, bytes + size, fData);
    }
    void clear() { fSize = 0; }
    char* data() { return fData; }
    const char* data() const { return fData; }
    size_t size() const { return fSize; }

private:
    char fInline[kInlineBytes];
    std::string fHeap;
    char* fData = fInline;
    size_t fSize = 0;
};

// Reads extended attribute `name` whole into `value`: B_OK,
// B_ENTRY_NOT_FOUND when the node has none, else the system's reason.
status_t readXattr(xattr_node node, const char* name, std::string* value);
status_t readXattr(xattr_node node, const char* name, xattr_bytes* value);

// Reads extended attribute `name` of the node that `path` names itself (a
// link being the link), as readXattr does. Only for readers that merely
// look, where one path lookup for each read costs less than opening the
// node (a query's check of its candidates); what changes a node goes
// through its descriptor.
status_t readXattrOfPath(const std::string& path, const char* name, std::string* value);

// Replaces extended attribute `name` by the `size` bytes at `value`; B_OK
// or the system's reason.
status_t writeXattr(xattr_node node, const char* name, const void* value, size_t size);

// Removes extended attribute `name`; B_ENTRY_NOT_FOUND when there is none.
status_t removeXattr(xattr_node node, const char* name);

// Sets `names` to the names of the node's extended attributes, each
// followed by a NUL; B_OK or the system's reason.
status_t listXattrs(xattr_node node, std::string* names);

// The same for the node that `path` names itself (a link being the link),
// for readers that merely look, as readXattrOfPath.
status_t listXattrsOfPath(const std::string& path, std::string* names);

// The path by which a path-only descriptor `fd` reaches exactly its node
// ("/proc/self/fd/N"): a link it stands for is the link itself there.
std::string descriptorPath(int fd);
