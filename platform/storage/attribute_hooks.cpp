// The two hooks, as plain function pointers: a process has at most one
// keeper of indices, and a test can leave them unset.
#include "platform/storage/attribute_hooks.h"

namespace {

attribute_value_hook gValueHook = nullptr;
attribute_absent_hook gAbsentHook = nullptr;

}  // namespace

void setAttributeHooks(attribute_value_hook value, attribute_absent_hook absent)
{
    gValueHook = value;
    gAbsentHook = absent;
}

void noteAttributeValue(const node_identity& node, const char* name, type_code type,
                        const void* data, size_t size)
{
    if (gValueHook != nullptr)
        gValueHook(node, name, type, data, size);
}

void noteAttributeAbsent(const node_identity& node, const char* name)
{
    if (gAbsentHook != nullptr)
        gAbsentHook(node, name);
}
