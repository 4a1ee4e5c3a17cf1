// The one walk of the tools' path arguments: each path in turn, and with
// -r each member of each folder among them, in the order a run on one
// thread meets them, the members' work done at once or, with --jobs, on
// the workers of FileJobs. What the tools do differently (their messages,
// what a file is to them, what they count) is in the handlers they give;
// the walk's own messages and each file's output come out in their places,
// with any number of jobs as with one.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/storage/entry.h"
#include "platform/support/status.h"

// What a tool does at each step of the walk. All but `work` run on the
// thread that walks.
struct path_handlers {
    // The work on a path that is not walked, or on a member of a walked
    // folder that is not a directory; its path, for messages, is
    // entry->Path() (the argument as given, or the member's). With --jobs
    // it runs on a worker, what it prints held back (tool_output.h), and
    // never at the same time as other work on the same node. `root` is the
    // path argument that the entry is, or was found under. Returns what is
    // left to do on the walking thread, in the walk's order, once its
    // output is printed (may be empty). Required.
    std::function<std::function<void()>(BEntry* entry, const std::string& root)> work;
    // A path argument that names nothing, with the reason. Required.
    std::function<void(const std::string& path, status_t status)> missing;
    // A folder of the walk that could not be opened or read to its end,
    // with the reason (tree_visitor::failed). May be empty: nothing is said.
    std::function<void(const std::string& path, status_t status)> unreadable;
    // With --jobs, runs before the output of a file that printed something
    // (FileJobs). May be empty.
    std::function<void()> beforePrinting;
    // False: a member of a walked folder reaches `work` checked and not
    // yet opened (tree_visitor::openMembers), its node opened on the
    // first GetNodeHandle, for work that may need nothing of the file but
    // its check.
    bool openMembers = true;
};

// Runs `handlers` over `paths` in order: a path that names nothing goes to
// `missing`; with `recursive` a directory is walked (walkTree: depth first,
// links never followed, directories entered) and each other member goes to
// `work`; any other entry, a directory without `recursive` too, goes to
// `work`. Stops before the next path or member once a stop signal came
// (stop_signals.h). `jobs` is --jobs (jobsFor: 0 for one per core); with
// one, or a descriptor limit too low for workers (FileJobs::WorkersFor),
// each step runs at once on this thread, with more the files in flight are
// finished and delivered before this returns.
void walkPaths(const std::vector<std::string>& paths, bool recursive, unsigned jobs,
               const path_handlers& handlers);

// The part of `path`, the path of an entry that a walk of the argument
// `root` gave, below that argument: a member's path relative to the
// folder argument ("Artist/Album/01 Song.mp3"), or `path` itself for the
// argument. Points into `path`.
const char* pathBelowRoot(const std::string& path, const std::string& root);
