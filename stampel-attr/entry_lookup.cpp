// Path arguments looked up as given: an entry is what lstat finds there.
#include "stampel-attr/entry_lookup.h"

#include "platform/index/volume.h"
#include "platform/support/path.h"
#include "stampel-attr/progress_line.h"
#include "stampel-attr/shown_text.h"
#include "tool/tool_output.h"

void reportPathFailure(const char* verb, const std::string& path, status_t status)
{
    eraseProgressLine();
    toolErr("stampel-attr: could not %s '%s': %s\n", verb, shownText(path).c_str(),
            platform::strerror(status));
}

bool findEntry(const std::string& path, BEntry* entry)
{
    status_t status = entry->SetTo(path.c_str());
    if (status == B_OK)
        return true;
    reportPathFailure("find", path, status);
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
        toolErr("stampel-attr: could not find the volume of '%s': %s\n",
                shownText(path).c_str(), platform::strerror(device));
    return device;
}
