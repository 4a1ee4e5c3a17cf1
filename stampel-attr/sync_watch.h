// stampel-attr sync --watch: the first pass over folders, then each change
// to them synced as it comes, until a stop signal.
#pragma once

#include <string>
#include <vector>

#include "stampel-attr/sync.h"

// Watches the folders `roots`, syncs them once (its summary line printed),
// then syncs each batch of changes (removals forgotten, changed files
// synced with their folder's layout, a tree whose events were lost synced
// whole), the index written after each, until a stop signal; prints the
// summary of the whole run at the end. Returns kExitUsage, having done
// nothing, when a root is not a folder; kExitMissing when some file failed,
// the index could not be kept or the watch itself failed; else kExitSuccess.
int watchAndSync(const std::vector<std::string>& roots, const sync_options& options);
