// FILE arguments and the messages that name them. Names are escaped in
// messages as in the output, so that a hostile file or attribute name
// cannot drive the terminal from standard error either.
#include "stampel-attr/file_args.h"

#include <cstdio>

#include "platform/index/fs_index.h"
#include "platform/mime/mime_type.h"
#include "platform/support/stop_signals.h"
#include "stampel-attr/commands.h"
#include "stampel-attr/value_text.h"

std::string shownText(const std::string& text)
{
    return escapeText(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

std::string checkMimeType(const std::string& type)
{
    return isValidMimeType(type) ? "" : "'" + shownText(type) + "' is not a valid MIME type";
}

bool findEntry(const std::string& path, BEntry* entry)
{
    status_t status = entry->SetTo(path.c_str());
    if (status == B_OK)
        return true;
    fprintf(stderr, "stampel-attr: could not find '%s': %s\n", shownText(path).c_str(),
            platform::strerror(status));
    return false;
}

int forEachEntry(const std::vector<std::string>& paths, const entry_action& action)
{
    int result = kExitSuccess;
    for (const std::string& path : paths) {
        if (stopRequested())
            break;
        BEntry entry;
        if (!findEntry(path, &entry) || !action(&entry, path))
            result = kExitMissing;
    }
    return result;
}

int finishIndexedChanges(int status)
{
    status_t indexStatus = finishIndexUpdates();
    if (indexStatus == B_OK)
        return status;
    fprintf(stderr, "stampel-attr: could not update the attribute index: %s"
            " (the attributes themselves were changed)\n", platform::strerror(indexStatus));
    return kExitMissing;
}

status_t readAttribute(const BNode& node, const std::string& name, attribute_value* value)
{
    attr_info info;
    status_t status = node.GetAttrInfo(name.c_str(), &info);
    if (status != B_OK)
        return status;
    value->type = info.type;
    value->data.resize(static_cast<size_t>(info.size));
    ssize_t length = node.ReadAttr(name.c_str(), info.type, 0, value->data.data(),
                                   value->data.size());
    if (length < 0)
        return static_cast<status_t>(length);
    // The value may have shrunk since its size was taken.
    value->data.resize(static_cast<size_t>(length));
    return B_OK;
}

void reportMissingAttribute(const std::string& path, const std::string& name)
{
    fprintf(stderr, "stampel-attr: '%s' has no attribute '%s'\n", shownText(path).c_str(),
            shownText(name).c_str());
}

void reportAttributeFailure(const char* action, const std::string& path,
                            const std::string& name, status_t status)
{
    fprintf(stderr, "stampel-attr: could not %s attribute '%s' of '%s': %s\n", action,
            shownText(name).c_str(), shownText(path).c_str(), platform::strerror(status));
}
