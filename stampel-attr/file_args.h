// What the subcommands share for their FILE arguments: finding each one
// without following a link, reading an attribute whole, and the messages
// on standard error that name the file.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/storage/entry.h"
#include "platform/storage/node.h"
#include "platform/support/status.h"

namespace CLI {
class App;
}

// The type and data bytes of one attribute.
struct attribute_value {
    type_code type = 0;
    std::vector<uint8_t> data;
};

// Returns `text` (a path or an attribute name) escaped for one line of
// output or of a message.
std::string shownText(const std::string& text);

// Returns shownText(`text`) between single quotes, as messages name files,
// attributes and values.
std::string quotedText(const std::string& text);

// The CLI11 check of a TYPE argument: empty for a valid MIME type, else
// the message. A type that could not be read back as one would leave a
// file looking untyped, so it is refused before any file is touched.
std::string checkMimeType(const std::string& type);

// Sets `entry` to what `path` names, a link being the link itself; prints
// "could not find" with the reason and returns false when nothing is there
// (or the path cannot be looked up).
bool findEntry(const std::string& path, BEntry* entry);

// Returns the id of the volume that holds what `path` names (a link is
// held by the volume of its folder, whatever it points to); prints why
// and returns a negative status when there is none.
int32_t findVolumeOf(const std::string& path);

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
// do the attributes and the index records (FileJobs).
int forEachMember(const std::vector<std::string>& paths, bool recursive, unsigned jobs,
                  const member_work& work);

// Adds --jobs N to a walking subcommand, into `jobs`: N from 0 (one per
// core) to 1024, anything else a usage error.
void addJobsOption(CLI::App* parser, unsigned* jobs);

// For the subcommands that change attributes, once they are done: writes
// the waiting index records (finishIndexUpdates); when the index could not
// be kept, prints why, and that the attributes themselves were changed,
// and returns kExitMissing; else returns `status`.
int finishIndexedChanges(int status);

// Reads attribute `name` of `node` whole into `value`: B_OK,
// B_ENTRY_NOT_FOUND when it has none, or the error that stopped the read.
status_t readAttribute(const BNode& node, const std::string& name, attribute_value* value);

// Prints that `path` has no attribute `name`.
void reportMissingAttribute(const std::string& path, const std::string& name);

// Prints that `action` ("read", "write", "remove") of attribute `name` of
// `path` failed with `status`.
void reportAttributeFailure(const char* action, const std::string& path,
                            const std::string& name, status_t status);
