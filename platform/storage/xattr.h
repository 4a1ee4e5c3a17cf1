// The host's extended attributes: the seam between the storage layer and
// the system it runs on. Every call acts on the node that an open
// descriptor stands for, never on a name that may since name another
// node, and never on what a link points to. xattr_linux.cpp is the Linux
// side; a host with another attribute API gets a file of its own beside
// it, chosen in platform/storage/CMakeLists.txt.
#pragma once

#include <string>

#include "platform/support/status.h"

// A node as the seam reaches it: an open descriptor of it, and whether
// that is a path-only one (O_PATH), on which the host's descriptor calls
// do not work.
struct xattr_node {
    int fd;
    bool pathOnly;
};

// Reads extended attribute `name` whole into `value`: B_OK,
// B_ENTRY_NOT_FOUND when the node has none, else the system's reason.
status_t readXattr(xattr_node node, const char* name, std::string* value);

// Reads extended attribute `name` of the node that `path` names itself (a
// link being the link), as readXattr does. Only for readers that merely
// look, where one path lookup for each read costs less than opening the
// node (a query's check of its candidates); what changes a node goes
// through its descriptor.
status_t readXattrOfPath(const std::string& path, const char* name, std::string* value);

// Replaces extended attribute `name` by `value`; B_OK or the system's reason.
status_t writeXattr(xattr_node node, const char* name, const std::string& value);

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
