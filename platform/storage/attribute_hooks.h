// The one way news of attribute values leaves the storage layer: whoever
// keeps attribute indices (platform/index) sets two hooks, and BNode
// calls them with every typed attribute value it writes or finds and
// every attribute it removes or finds absent (GetAttrInfo, ReadAttr; the
// raw reads of the type test are not told), so that an index learns from
// reads too what the files hold. The storage layer itself knows nothing
// of indices.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "platform/support/constants.h"

class NodeHandle;

// A node as BNode knows it: the path its entry was made from, and its
// handle (descriptors.h), which gives the device and inode that were
// checked and, for a node a walk found, its canonical path.
struct node_identity {
    const std::string& path;
    const std::shared_ptr<NodeHandle>& handle;
};

// Attribute `name` of `node` holds `type` and the `size` bytes at `data`:
// just written, or found so by a read.
typedef void (*attribute_value_hook)(const node_identity& node, const char* name,
                                     type_code type, const void* data, size_t size);
// Attribute `name` of `node` holds no typed value: just removed, or found
// absent (or too short to hold a type) by a read.
typedef void (*attribute_absent_hook)(const node_identity& node, const char* name);

// Makes BNode call `value` and `absent` from now on; null for either
// means nobody is told. A process sets them once, before it reads or
// writes attributes.
void setAttributeHooks(attribute_value_hook value, attribute_absent_hook absent);

// For BNode: tell the hooks, when set.
void noteAttributeValue(const node_identity& node, const char* name, type_code type,
                        const void* data, size_t size);
void noteAttributeAbsent(const node_identity& node, const char* name);
