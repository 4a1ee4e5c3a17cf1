// The two hooks, as plain function pointers: a process has at most one
// keeper of indices, and a test can leave them unset.
#include "platform/storage/attribute_hooks.h"

namespace {

attribute_written_hook gWrittenHook = nullptr;
attribute_removed_hook gRemovedHook = nullptr;

}  // namespace

void setAttributeHooks(attribute_written_hook written, attribute_removed_hook removed)
{
    gWrittenHook = written;
    gRemovedHook = removed;
}

void noteAttributeWritten(const node_identity& node, const char* name, type_code type,
                          const void* data, size_t size)
{
    if (gWrittenHook != nullptr)
        gWrittenHook(node, name, type, data, size);
}

void noteAttributeRemoved(const node_identity& node, const char* name)
{
    if (gRemovedHook != nullptr)
        gRemovedHook(node, name);
}
