// The extended-attribute layout of typed attributes: name escapes and the
// type header in front of the data.
#include "platform/storage/attribute_layout.h"

#include <cstring>

namespace {

constexpr std::string_view kNamespace = "user.haiku.";

}  // namespace

std::string encodeAttributeName(std::string_view name)
{
    std::string encoded(kNamespace);
    encoded.reserve(kNamespace.size() + name.size() + 4);
    for (char c : name) {
        if (c == '/')
            encoded += "%\\";
        else if (c == '%')
            encoded += "%%";
        else
            encoded += c;
    }
    return encoded;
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

std::string encodeAttributeValue(type_code type, const void* data, size_t size)
{
    std::string value(kAttributeTypeHeaderSize + size, '\0');
    memcpy(value.data(), &type, kAttributeTypeHeaderSize);
    if (size > 0)
        memcpy(value.data() + kAttributeTypeHeaderSize, data, size);
    return value;
}

bool decodeAttributeType(const void* value, size_t size, type_code* type)
{
    if (size < kAttributeTypeHeaderSize)
        return false;
    memcpy(type, value, kAttributeTypeHeaderSize);
    return true;
}
