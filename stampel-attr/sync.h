// stampel-attr sync as calls, for the command and for a loop that follows
// a library: each may be made again and again in one process.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

struct sync_options {
    bool verbose = false;  // -v: each file changed, and what changed
    bool dryRun = false;   // -n: what would change; nothing is changed
    unsigned jobs = 1;     // --jobs
    bool watch = false;    // --watch: follow the folders after the first pass
};

// What a sync met, added up over its calls. Every file seen is one of
// tagged, updated, unchanged, not audio or failed; typed and kept count
// besides.
struct sync_counts {
    size_t seen = 0;       // files met, folders not counted
    size_t typed = 0;      // given a stored type by their content
    size_t tagged = 0;     // given attributes where they had none, nothing replaced
    size_t updated = 0;    // a value of the tool's own replaced or removed
    size_t unchanged = 0;  // audio files that needed nothing
    size_t kept = 0;       // audio files holding a value set by someone else
    size_t notAudio = 0;   // neither typed as audio nor audio by content
    size_t failed = 0;     // could not be read or written, or a path not found
};

// Syncs every file of `paths` (folders walked, links never followed): typed
// by content when untyped, tagged from all its tags, its own values brought
// in line, the Audio: indices made on each path's volume when it has none,
// and the records of files gone from the folders forgotten. Prints each
// failure and, with -v or -n, each change; adds to `counts`. Returns
// kExitSuccess when nothing failed, else kExitMissing. The waiting index
// records are left to the caller (finishIndexedChanges).
int syncPaths(const std::vector<std::string>& paths, const sync_options& options,
              sync_counts* counts);

// As syncPaths, for `paths` that lie in the folder `root` (a watched
// folder argument): each file's folder layout is taken below `root`, as a
// pass over `root` takes it, and the indices are looked for on `root`'s
// volume alone.
int syncPathsUnder(const std::string& root, const std::vector<std::string>& paths,
                   const sync_options& options, sync_counts* counts);

// Forgets the index records of the files at or below `path` that are gone
// (a file or folder removed or moved away); nothing with -n.
void forgetRemovedPath(const std::string& path, const sync_options& options);

// The summary line of `counts`, without its newline.
std::string syncSummary(const sync_counts& counts, bool dryRun);
