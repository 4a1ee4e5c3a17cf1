// FILE arguments and the messages that name them. Names are escaped in
// messages as in the output, so that a hostile file or attribute name
// cannot drive the terminal from standard error either.
#include "stampel-attr/file_args.h"

#include <cstdio>

#include "platform/index/fs_index.h"
#include "platform/index/volume.h"
#include "platform/mime/mime_type.h"
#include "platform/support/path.h"
#include "platform/storage/tree_walk.h"
#include "platform/support/stop_signals.h"
#include "stampel-attr/commands.h"
#include "stampel-attr/progress_line.h"
#include "stampel-attr/value_text.h"

std::string shownText(const std::string& text)
{
    return escapeText(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

// Built by appending: GCC 12 warns falsely (-Wrestrict) on "'" + a
// std::string when it optimises.
std::string quotedText(const std::string& text)
{
    std::string quoted("'");
    quoted.append(shownText(text)).append("'");
    return quoted;
}

std::string checkMimeType(const std::string& type)
{
    return isValidMimeType(type) ? "" : quotedText(type) + " is not a valid MIME type";
}

bool findEntry(const std::string& path, BEntry* entry)
{
    status_t status = entry->SetTo(path.c_str());
    if (status == B_OK)
        return true;
    eraseProgressLine();
    fprintf(stderr, "stampel-attr: could not find '%s': %s\n", shownText(path).c_str(),
            platform::strerror(status));
    return false;
}

// dev_for_path follows links; nothing can be mounted on a link itself.
int32_t findVolumeOf(const std::string& path)
{
    BEntry entry;
    if (!findEntry(path, &entry))
        return B_ENTRY_NOT_FOUND;
    std::string onVolume = entry.IsSymLink() ? parentFolder(entry.Path()) : entry.Path();
    int32_t device = dev_for_path(onVolume.c_str());
    if (device < 0)
        fprintf(stderr, "stampel-attr: could not find the volume of '%s': %s\n",
                shownText(path).c_str(), platform::strerror(device));
    return device;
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

namespace {

// Walks `root`, running `action` on its members that are not directories;
// false when one failed or a directory could not be read.
bool walkMembers(BEntry* root, const entry_action& action)
{
    bool done = true;
    walkTree(root, {[&](BEntry* member) {
        if (member->IsDirectory())
            return walk_action::enter;
        done = action(member, member->Path()) && done;
        return stopRequested() ? walk_action::stop : walk_action::next;
    }, [&](const std::string& path, status_t status) {
        eraseProgressLine();
        fprintf(stderr, "stampel-attr: could not read '%s': %s\n", shownText(path).c_str(),
                platform::strerror(status));
        done = false;
    }});
    return done;
}

}  // namespace

int forEachMember(const std::vector<std::string>& paths, bool recursive,
                  const entry_action& action)
{
    return forEachEntry(paths, [&](BEntry* entry, const std::string& path) {
        if (recursive && entry->IsDirectory())
            return walkMembers(entry, action);
        return action(entry, path);
    });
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
    std::string data;
    status_t status = node.ReadAttrValue(name.c_str(), &value->type, &data);
    if (status == B_OK)
        value->data.assign(data.begin(), data.end());
    return status;
}

void reportMissingAttribute(const std::string& path, const std::string& name)
{
    eraseProgressLine();
    fprintf(stderr, "stampel-attr: '%s' has no attribute '%s'\n", shownText(path).c_str(),
            shownText(name).c_str());
}

void reportAttributeFailure(const char* action, const std::string& path,
                            const std::string& name, status_t status)
{
    eraseProgressLine();
    fprintf(stderr, "stampel-attr: could not %s attribute '%s' of '%s': %s\n", action,
            shownText(name).c_str(), shownText(path).c_str(), platform::strerror(status));
}
