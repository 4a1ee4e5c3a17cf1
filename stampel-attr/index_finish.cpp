// The index finish of the subcommands that change attributes; those that
// only read leave the index to main, which writes what reads noted but
// does not answer for it.
#include "stampel-attr/index_finish.h"

#include "platform/index/fs_index.h"
#include "platform/support/status.h"
#include "stampel-attr/commands.h"
#include "stampel-attr/progress_line.h"
#include "tool/tool_output.h"

int finishIndexedChanges(int status)
{
    status_t indexStatus = finishIndexUpdates();
    if (indexStatus == B_OK)
        return status;
    eraseProgressLine();
    toolErr("stampel-attr: could not update the attribute index: %s"
            " (the attributes themselves were changed)\n", platform::strerror(indexStatus));
    return kExitMissing;
}
