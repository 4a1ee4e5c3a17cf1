// What the subcommands share for their arguments: the check of a TYPE,
// --jobs, and the walk of their FILE and PATH arguments on the tools'
// walk (tool/path_walk.h), with stampel-attr's messages and exit status.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/storage/entry.h"

namespace CLI {
class App;
}

// The CLI11 check of a TYPE argument: empty for a valid MIME type, else
// the message. A type that could not be read back as one would leave a
// file looking untyped, so it is refused before any file is touched.
std::string checkMimeType(const std::string& type);

// Adds --jobs N to a walking subcommand, into `jobs`: N from 0 (one per
// core) to 1024, anything else a usage error.
void addJobsOption(CLI::App* parser, unsigned* jobs);

// What a subcommand does with one of its FILE or PATH arguments, found as
// an entry; false when something asked for was missing or failed (and
// has been reported).
using entry_action = std::function<bool(BEntry* entry, const std::string& path)>;

// Runs `action` on each of `paths` in turn, as findEntry finds it; a path
// that names nothing is reported and skipped. Stops before the next path
// once a stop signal came (stop_signals.h). Returns kExitSuccess when
// every path was found and every action succeeded, else kExitMissing.
int forEachEntry(const std::vector<std::string>& paths, const entry_action& action);

// For the subcommands that walk folders with -r: runs `action` on each of
// `paths` as forEachEntry does, but with `recursive` a directory is walked
// (walkTree: depth first, links never followed) and `action` runs on each
// of its members that is not a directory, with the member's path; a
// directory that cannot be read is reported ("could not read"), and the
// walk stops between two members once a stop signal came. Returns as
// forEachEntry does.
int forEachMember(const std::vector<std::string>& paths, bool recursive,
                  const entry_action& action);

// A walking subcommand's work on one member (or path), for --jobs: it may
// run on a worker thread, with what it prints held back (tool_output.h),
// and returns what is left to do on the main thread, in the walk's order,
// once that output is printed (counting the member, drawing the progress
// line), which says whether the member succeeded.
using member_work =
    std::function<std::function<bool()>(BEntry* entry, const std::string& path)>;

// forEachMember with `work` on `jobs` worker threads (jobsFor; with one,
// each member is handled at once on this thread): what every member and
// the walk itself print comes out as with one, in the same order, and so
// do the attributes and the index records (FileJobs); the progress line
// is erased before a member's output.
int forEachMember(const std::vector<std::string>& paths, bool recursive, unsigned jobs,
                  const member_work& work);
