// How a typed attribute lies in a Linux extended attribute.
//
// The layout is the one Haiku's build tools use on Linux hosts, so files
// tagged here keep their attributes when those tools copy them, and the
// other way round:
//   name:  "user.haiku." + attribute name, '/' written as "%\", '%' as "%%";
//   value: the 32-bit type code in host byte order, then the data.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/storage/xattr.h"
#include "platform/support/constants.h"

constexpr size_t kAttributeTypeHeaderSize = 4;

// Returns the extended-attribute name under which attribute `name` is kept.
std::string encodeAttributeName(std::string_view name);
// Sets `xattrName` to that name, NUL-terminated (its size counts the NUL).
void encodeAttributeName(std::string_view name, xattr_bytes* xattrName);

// Fills `name` with the attribute name kept under extended attribute
// `xattrName`; returns false when `xattrName` holds no typed attribute.
bool decodeAttributeName(std::string_view xattrName, std::string* name);

// Returns the value bytes for `type` and `size` bytes of `data`.
std::string encodeAttributeValue(type_code type, const void* data, size_t size);
// Sets `value` to those bytes.
void encodeAttributeValue(type_code type, const void* data, size_t size, xattr_bytes* value);

// Reads the type code in front of an extended-attribute value of `size`
// bytes; returns false when the value is too short to hold one.
bool decodeAttributeType(const void* value, size_t size, type_code* type);
