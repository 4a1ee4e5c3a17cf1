// One attribute of one file: reading it whole, and the messages that it
// is missing or that reading, writing or removing it failed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/storage/node.h"
#include "platform/support/status.h"

// The type and data bytes of one attribute.
struct file_attribute_value {
    type_code type = 0;
    std::vector<uint8_t> data;
};

// Reads attribute `name` of `node` whole into `value`: B_OK,
// B_ENTRY_NOT_FOUND when it has none, or the error that stopped the read.
status_t readAttribute(const BNode& node, const std::string& name, file_attribute_value* value);

// Prints that `path` has no attribute `name`.
void reportMissingAttribute(const std::string& path, const std::string& name);

// Prints that `action` ("read", "write", "remove") of attribute `name` of
// `path` failed with `status`.
void reportAttributeFailure(const char* action, const std::string& path,
                            const std::string& name, status_t status);
