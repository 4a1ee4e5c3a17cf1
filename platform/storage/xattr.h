// The host's extended attributes: the seam between the storage layer and
// the system it runs on. Every call acts on the node that `path` names
// itself, never on what a link points to. xattr_linux.cpp is the Linux
// side; a host with another attribute API gets a file of its own beside
// it, chosen in platform/storage/CMakeLists.txt.
#pragma once

#include <string>

#include "platform/support/status.h"

// Reads extended attribute `name` whole into `value`: B_OK,
// B_ENTRY_NOT_FOUND when the node has none, else the system's reason.
status_t readXattr(const std::string& path, const char* name, std::string* value);

// Replaces extended attribute `name` by `value`; B_OK or the system's reason.
status_t writeXattr(const std::string& path, const char* name, const std::string& value);

// Removes extended attribute `name`; B_ENTRY_NOT_FOUND when there is none.
status_t removeXattr(const std::string& path, const char* name);

// Sets `names` to the names of the node's extended attributes, each
// followed by a NUL; B_OK or the system's reason.
status_t listXattrs(const std::string& path, std::string* names);
