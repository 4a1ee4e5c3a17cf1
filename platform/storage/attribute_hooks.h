// The one way news of attribute changes leaves the storage layer: whoever
// keeps attribute indices (platform/index) sets two hooks, and BNode
// calls them after each typed attribute it wrote or removed. The storage
// layer itself knows nothing of indices.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/support/constants.h"

// A node as BNode knows it: the path it was made from and what that path
// named then.
struct node_identity {
    const std::string& path;
    uint64_t device;
    uint64_t inode;
};

// Attribute `name` of `node` now holds `type` and the `size` bytes at `data`.
typedef void (*attribute_written_hook)(const node_identity& node, const char* name,
                                       type_code type, const void* data, size_t size);
// Attribute `name` of `node` was removed.
typedef void (*attribute_removed_hook)(const node_identity& node, const char* name);

// Makes BNode call `written` and `removed` from now on; null for either
// means nobody is told. A process sets them once, before it writes.
void setAttributeHooks(attribute_written_hook written, attribute_removed_hook removed);

// For BNode: tell the hooks, when set.
void noteAttributeWritten(const node_identity& node, const char* name, type_code type,
                          const void* data, size_t size);
void noteAttributeRemoved(const node_identity& node, const char* name);
