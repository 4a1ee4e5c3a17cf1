// The extended-attribute layout of typed attributes: name escapes and the
// type header in front of the data.
#include "platform/storage/attribute_layout.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr std::string_view kNamespace = "user.haiku.";

}  // namespace

// Nearly every name has nothing to escape: it is copied whole. Each
// escape takes two bytes for one.
void encodeAttributeName(std::string_view name, xattr_bytes* xattrName)
{
    bool plain = name.find('/') == std::string_view::npos
        && name.find('%') == std::string_view::npos;
    size_t escapes = 0;
    if (!plain) {
        for (char c : name)
            escapes += c == '/' || c == '%';
    }
    xattrName->resize(kNamespace.size() + name.size() + escapes + 1);
    char* out = std::copy(kNamespace.begin(), kNamespace.end(), xattrName->data());
    if (plain) {
        out = std::copy(name.begin(), name.end(), out);
    } else {
        for (char c : name) {
            if (c == '/' || c == '%') {
                *out++ = '%';
                *out++ = c == '/' ? '\\' : '%';
            } else {
                *out++ = c;
            }
        }
    }
    *out = '\0';
}

std::string encodeAttributeName(std::string_view name)
{
    xattr_bytes encoded;
    encodeAttributeName(name, &encoded);
    return std::string(encoded.data(), encoded.size() - 1);
}

bool decodeAttributeName(std::string_view xattrName, std::string* name)
{
    if (!xattrName.starts_with(kNamespace))
        return false;
    std::string_view rest = xattrName.substr(kNamespace.size());
    name->clear();
    for (size_t i = 0; i < rest.size(); i++) {
        if (rest[i] != '%') {
            *name += rest[i];
            continue;
        }
        // A '%' that starts no escape cannot come from encodeAttributeName,
        // so no attribute name leads back to it: it is not one of ours.
        if (i + 1 == rest.size() || (rest[i + 1] != '\\' && rest[i + 1] != '%'))
            return false;
        *name += rest[i + 1] == '\\' ? '/' : '%';
        i++;
    }
    return true;
}

void encodeAttributeValue(type_code type, const void* data, size_t size, xattr_bytes* value)
{
    value->resize(kAttributeTypeHeaderSize + size);
    char* out = value->data();
    memcpy(out, &type, kAttributeTypeHeaderSize);
    if (size > 0)
        memcpy(out + kAttributeTypeHeaderSize, data, size);
}

std::string encodeAttributeValue(type_code type, const void* data, size_t size)
{
    xattr_bytes encoded;
    encodeAttributeValue(type, data, size, &encoded);
    return std::string(encoded.data(), encoded.size());
}

bool decodeAttributeType(const void* value, size_t size, type_code* type)
{
    if (size < kAttributeTypeHeaderSize)
        return false;
    memcpy(type, value, kAttributeTypeHeaderSize);
    return true;
}
